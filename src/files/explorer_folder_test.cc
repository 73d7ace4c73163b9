/*
 * Runs file_explorer_folder against a simulated set of windows and a simulated shell, and checks
 * what it answers. ExplorerWorld registers each window in the world and its folder in the shell
 * under the same handle, so the two sides agree. The tests tell three outcomes apart: a folder,
 * nullopt and an error.
 */
#include "files/explorer_folder.h"

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "platform/sim/sim_shell_folders.h"
#include "platform/sim/sim_world.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using platform::sim::SimShellFolders;
using platform::sim::SimWindow;
using platform::sim::SimWorld;

struct ExplorerWorld {
  std::shared_ptr<SimWorld> world = std::make_shared<SimWorld>();
  SimShellFolders shell{nullptr};
  void add(platform::Hwnd hwnd, std::string cls, std::string folder, bool minimized = false) {
    SimWindow w;
    w.hwnd = hwnd;
    w.class_name = std::move(cls);
    w.minimized = minimized;
    world->add_window(w);  // each on top of the ones before
    shell.set_folder(hwnd, std::move(folder));
  }
  Result<std::optional<std::string>> ask() { return file_explorer_folder(*world, shell); }
};

TEST(ExplorerFolder, TheHighestExplorerWindowAnswers) {
  testing::TempDir low, high;
  ExplorerWorld w;
  EXPECT_EQ(w.ask().value(), std::nullopt);  // no Explorer window
  w.add(10, "CabinetWClass", low.path().string());
  w.add(11, "CabinetWClass", high.path().string());
  w.add(12, "Notepad", "/");  // another application in front
  EXPECT_EQ(w.ask().value(), high.path().string());
  // Minimised windows do not count.
  w.world->update_window(11, [](SimWindow& s) { s.minimized = true; });
  // With 11 minimised the answer falls to 10, the next CabinetWClass window down.
  EXPECT_EQ(w.ask().value(), low.path().string());
  w.world->update_window(10, [](SimWindow& s) { s.minimized = true; });
  EXPECT_EQ(w.ask().value(), std::nullopt);
}

TEST(ExplorerFolder, NoFolderGivesNullAndAFailingScriptAnError) {
  testing::TempDir dir;
  ExplorerWorld w;
  w.add(20, "CabinetWClass", "");  // the computer overview
  EXPECT_EQ(w.ask().value(), std::nullopt);
  w.shell.set_folder(20, (dir.path() / "gone").string());
  EXPECT_EQ(w.ask().value(), std::nullopt);
  // The link leads to an existing directory, yet it is answered with nullopt just like the missing
  // path above.
  fs::create_directory_symlink(dir.path(), dir.path() / "link");
  w.shell.set_folder(20, (dir.path() / "link").string());
  EXPECT_EQ(w.ask().value(), std::nullopt);
  // The folder is still the link that gave nullopt, so the error below comes from the failing
  // shell alone.
  w.shell.set_failing(true);
  EXPECT_EQ(w.ask().error(), "New-Object : Retrieving the COM class factory failed");
}

}  // namespace
}  // namespace tarnel::files
