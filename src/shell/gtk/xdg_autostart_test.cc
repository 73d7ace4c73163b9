/*
 * Tests the text functions on literal strings and the service on a temporary folder. The service
 * tests follow the file through its states: missing, written, switched off from outside, written
 * again, removed, and replaced by a pipe.
 */
#include "shell/gtk/xdg_autostart.h"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "common/test_files.h"

namespace tarnel::shell::gtk {
namespace {

namespace fs = std::filesystem;

TEST(XdgAutostart, ExecValueQuotesAndEscapes) {
  EXPECT_EQ(desktop_exec_value("/opt/Solvo Tarnel/tarnel"), "\"/opt/Solvo Tarnel/tarnel\"");
  // In the raw string each special character has two backslashes: one from the Exec quoting,
  // doubled by the string escape.
  EXPECT_EQ(desktop_exec_value("/a/$x`y\"z"), R"("/a/\\$x\\`y\\"z")");
  // The path holds a single backslash, which comes out as four, and the percent sign is doubled so
  // that it starts no field code.
  EXPECT_EQ(desktop_exec_value("/a\\b/100%"), R"("/a\\\\b/100%%")");
}

TEST(XdgAutostart, EnableQueryDisableOnAConfigFolder) {
  tarnel::testing::TempDir folder;
  fs::path home = folder.path() / "config";
  XdgAutostart service(home, "dev.example.app", "Solvo Tarnel", "/usr/bin/tarnel");

  // The config folder does not exist yet; that counts as disabled and not as an error.
  EXPECT_EQ(service.is_enabled().value(), false);
  EXPECT_TRUE(service.disable());  // nothing there: still success
  ASSERT_TRUE(service.enable());
  EXPECT_EQ(service.entry_path(), home / "autostart" / "dev.example.app.desktop");
  EXPECT_EQ(service.is_enabled().value(), true);
  std::ifstream in(service.entry_path());
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(text.find("Name=Solvo Tarnel\n"), std::string::npos);
  EXPECT_NE(text.find("Exec=\"/usr/bin/tarnel\"\n"), std::string::npos);

  // Switched off by the user in the desktop's start-up settings.
  { std::ofstream(service.entry_path()) << text << "Hidden=true\n"; }
  // The added line falls into the main group, since the written entry has no other.
  EXPECT_EQ(service.is_enabled().value(), false);
  ASSERT_TRUE(service.enable());  // written again, switched on
  EXPECT_EQ(service.is_enabled().value(), true);

  ASSERT_TRUE(service.disable());
  EXPECT_FALSE(fs::exists(service.entry_path()));
  EXPECT_EQ(service.is_enabled().value(), false);
}

// A pipe in the entry's place used to hang every start.
TEST(XdgAutostart, PipeInTheEntrysPlaceIsAnErrorNotAWait) {
  tarnel::testing::TempDir folder;
  fs::path home = folder.path() / "config";
  XdgAutostart service(home, "dev.example.app", "Solvo Tarnel", "/usr/bin/tarnel");
  fs::create_directories(service.entry_path().parent_path());
  // Opening a pipe to read normally blocks until somebody opens it to write, and nobody does here,
  // so a plain open would hang the test.
  ASSERT_EQ(::mkfifo(service.entry_path().c_str(), 0600), 0);
  EXPECT_FALSE(service.is_enabled());
  // Removing works on the name in the folder and never opens the pipe.
  ASSERT_TRUE(service.disable());
  EXPECT_EQ(service.is_enabled().value(), false);
}

TEST(XdgAutostart, EntryActivity) {
  EXPECT_TRUE(autostart_entry_active("[Desktop Entry]\nName=x\n"));
  EXPECT_FALSE(autostart_entry_active("[Desktop Entry]\nHidden=true\n"));
  // Spaces around the equals sign must not hide the key or its value.
  EXPECT_FALSE(autostart_entry_active("[Desktop Entry]\nX-GNOME-Autostart-enabled = false\n"));
  // Hidden counts only inside the main group, so in an action's group it changes nothing.
  EXPECT_TRUE(autostart_entry_active("[Desktop Action x]\nHidden=true\n"));
}

}  // namespace
}  // namespace tarnel::shell::gtk
