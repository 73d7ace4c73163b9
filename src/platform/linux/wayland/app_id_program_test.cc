/*
 * Checks program_of_exec on a table of Exec values, and program_of_app_id on desktop entries
 * written to two temporary folders, where the first folder must win over the second.
 */
#include "platform/linux/wayland/app_id_program.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/testing/test_child.h"

namespace tarnel::platform::linux_desktop {
namespace {

struct ExecCase {
  const char* exec;
  const char* program;
};

class ProgramOfExec : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ProgramOfExec, NamesTheCommandsFile) { EXPECT_EQ(program_of_exec(GetParam().exec), GetParam().program); }

// The double space after LANG=C must not make an empty word, and the quoted path must stay one
// word in spite of its space. The last two cases leave no command to name.
INSTANTIATE_TEST_SUITE_P(
    Launchers, ProgramOfExec,
    ::testing::Values(ExecCase{"spotify %U", "spotify"}, ExecCase{"/usr/share/spotify/spotify", "spotify"},
                      ExecCase{"/usr/bin/flatpak run --branch=stable --arch=x86_64 --command=spotify "
                               "--file-forwarding com.spotify.Client @@u %U @@",
                               "spotify"},
                      ExecCase{"env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/desktop/applications/spotify_spotify.desktop "
                               "/snap/bin/spotify %U",
                               "spotify"},
                      ExecCase{"env LANG=C  vlc --started-from-file %U", "vlc"},
                      ExecCase{"\"/opt/My Player/player\" --x", "player"}, ExecCase{"", ""},
                      ExecCase{"env A=1", ""}));

TEST(ProgramOfAppId, ReadsTheDesktopEntryOfThatNameElseTakesTheAppIdItself) {
  std::filesystem::path home = fresh_folder("entries"), system = fresh_folder("entries");
  std::filesystem::create_directories(home / "applications");
  std::filesystem::create_directories(system / "applications");
  // The right Exec comes after one in another group and a localised one, so both must be passed
  // over. Each stream is a temporary, closed at the end of its statement, so the text is written
  // before the lookups.
  std::ofstream(home / "applications/com.spotify.Client.desktop")
      << "[Desktop Action New]\nExec=other\n[Desktop Entry]\nName=Spotify\nExec[de]=falsch\n"
         "Exec=/usr/bin/flatpak run --command=spotify com.spotify.Client %U\n";
  std::ofstream(system / "applications/com.spotify.Client.desktop") << "[Desktop Entry]\nExec=shadowed\n";
  std::ofstream(system / "applications/org.gnome.Nautilus.desktop") << "[Desktop Entry]\nExec=nautilus --new-window\n";
  std::ofstream(system / "applications/noexec.desktop") << "[Desktop Entry]\nName=No command\n";
  std::vector<std::string> folders{home, system};

  EXPECT_EQ(program_of_app_id("com.spotify.Client", folders), "spotify");
  EXPECT_EQ(program_of_app_id("org.gnome.Nautilus", folders), "nautilus");
  // An XWayland window's class, with no entry of its name.
  EXPECT_EQ(program_of_app_id("Spotify", folders), "Spotify");
  // The entry exists but has no Exec, so the result is the same as for a missing entry.
  EXPECT_EQ(program_of_app_id("noexec", folders), "noexec");
  // Never a path an app id spells.
  std::ofstream(home / "escape.desktop") << "[Desktop Entry]\nExec=escaped\n";
  // Joined to the first folder unchecked, this app id would reach the file just written and give
  // "escaped".
  EXPECT_EQ(program_of_app_id("../escape", folders), "../escape");

  // A failed EXPECT does not leave the test, so the folders are removed then too.
  std::filesystem::remove_all(home);
  std::filesystem::remove_all(system);
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
