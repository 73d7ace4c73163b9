/*
 * Drives LinuxDesktop against a fake shell and a fake process runner, then reads back from them
 * what was opened, shown, copied or started. No real clipboard, file manager or terminal is
 * involved.
 */
#include "files/linux_desktop.h"

#include <gtest/gtest.h>

#include "common/fake_process_runner.h"
#include "common/test_files.h"
#include "shell/fake/fake_shell.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;

// The desktop comes last because it is built from the members above it. Its lookup captures this,
// so a bench must not be copied or moved. The variable is read at each lookup, so a test can set
// it after construction.
struct DesktopBench {
  testing::TempDir dir;
  shell::fake::FakeApp app;
  std::shared_ptr<FakeProcessRunner> runner = std::make_shared<FakeProcessRunner>();
  std::optional<std::string> terminal_var;
  LinuxDesktop desktop{app, runner, TrashPlaces{dir.path() / "Trash", 0},
                       [this](std::string_view name) -> std::optional<std::string> {
                         return name == "TERMINAL" ? terminal_var : std::nullopt;
                       }};
};

TEST(LinuxDesktop, TerminalStartsInTheFolderWithNoArguments) {
  DesktopBench b;
  b.terminal_var = "my-term";
  b.runner->on("x-terminal-emulator", FakeProcessRunner::exits(0));
  // $TERMINAL is missing: the system's terminal opens instead.
  ASSERT_TRUE(b.desktop.open_terminal("-folder"));
  // Both attempts are recorded, the failed one included, which shows the order they were tried in.
  auto cmds = b.runner->commands();
  ASSERT_EQ(cmds.size(), 2u);
  EXPECT_EQ(cmds[0].program, "my-term");
  EXPECT_EQ(cmds[1].program, "x-terminal-emulator");
  EXPECT_TRUE(cmds[1].args.empty());
  // A folder that looks like an option arrives unchanged as the working folder, while the
  // arguments stay empty.
  EXPECT_EQ(cmds[1].cwd, fs::path("-folder"));
  DesktopBench none;
  // With no $TERMINAL and nothing set up on the runner, the only attempt fails and its error text
  // comes back.
  EXPECT_EQ(none.desktop.open_terminal("/").error(), detail_error("No such file or directory (os error 2)").error());
}

TEST(LinuxDesktop, RevealOpensTheFolderWithoutAFileManager) {
  DesktopBench b;
  testing::put(b.dir.path() / "a.txt", "");
  std::string a = (b.dir.path() / "a.txt").string();
  ASSERT_TRUE(b.desktop.reveal(a));
  // The fake starts without a file manager, so the file's parent folder is opened instead.
  EXPECT_EQ(b.app.opened_paths(), std::vector<fs::path>{b.dir.path()});
  b.app.set_file_manager(true);
  ASSERT_TRUE(b.desktop.reveal(a));
  EXPECT_EQ(b.app.shown_items(), std::vector<fs::path>{a});
  // The manager must be off again, or the call would succeed before reaching the failing open.
  b.app.set_file_manager(false);
  b.app.set_open_error("no handler");
  EXPECT_EQ(b.desktop.reveal(a).error(), detail_error("no handler").error());
}

TEST(LinuxDesktop, ClipboardGetsAbsolutePaths) {
  DesktopBench b;
  ASSERT_TRUE(b.desktop.put_files_on_clipboard({"/x/a", "/x/b"}, ClipboardMode::Cut));
  EXPECT_EQ(b.app.clipboard(), (std::pair<std::string, std::vector<std::string>>{"cut", {"/x/a", "/x/b"}}));
  ASSERT_TRUE(b.desktop.put_paths_on_clipboard({"/x/a", "/x/b"}));
  // The paths form one text, joined by a newline with none at the end.
  EXPECT_EQ(b.app.clipboard(), (std::pair<std::string, std::vector<std::string>>{"text", {"/x/a\n/x/b"}}));
}

}  // namespace
}  // namespace tarnel::files
