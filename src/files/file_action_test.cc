/*
 * Tests the dispatch of run_file_action with a desktop that records its calls, and the commands
 * WindowsDesktop starts with a fake process runner. RecordingDesktop flattens a call into one
 * string, a verb and then the paths, so a case can compare the message key and the desktop call
 * side by side. The files are really created, because the paths are checked on disk before the
 * dispatch.
 */
#include "files/file_action.h"

#include <gtest/gtest.h>

#include "common/fake_process_runner.h"
#include "common/test_files.h"
#include "files/hidden_runs.h"
#include "files/windows_desktop.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::put;
using testing::TempDir;

// Records what the actions asked of the desktop.
class RecordingDesktop : public DesktopActions {
 public:
  std::vector<std::string> calls;
  // Starts as a success, the default of std::expected<void, ...>. A test assigns an error to make
  // the desktop calls fail; they are still recorded.
  FileStatus answer;
  FileStatus put_files_on_clipboard(const std::vector<std::string>& p, ClipboardMode m) override {
    return note(m == ClipboardMode::Cut ? "cut" : "copy", p);
  }
  FileStatus put_paths_on_clipboard(const std::vector<std::string>& p) override { return note("paths", p); }
  FileStatus trash(const std::vector<std::string>& p) override { return note("trash", p); }
  FileStatus reveal(const std::string& p) override { return note("reveal", {p}); }
  FileStatus open_terminal(const fs::path& f) override { return note("terminal", {f.string()}); }

 private:
  FileStatus note(std::string what, const std::vector<std::string>& p) {
    // For "copy" with /t/a and /t/b this records "copy /t/a /t/b".
    for (auto& x : p) what += " " + x;
    calls.push_back(what);
    return answer;
  }
};

TEST(FileAction, DispatchIsExact) {
  TempDir dir;
  fs::create_directory(dir.path() / "Docs");
  std::string a = (dir.path() / "a.txt").string(), b = (dir.path() / "b.txt").string();
  std::string docs = (dir.path() / "Docs").string();
  put(a, "a");
  put(b, "b");
  // An empty call means the desktop must stay untouched. Zip and IMG_PNG show that case counts,
  // and trash2 that a matching start is not enough. no_such without paths shows that the empty
  // selection is refused before the name is looked up. The copy with a missing second path must
  // not copy the good ones either.
  struct Case {
    const char* action;
    std::vector<std::string> paths;
    const char* key;
    std::string call;
  } cases[] = {
      {"copy", {a, b}, "fileOk.copied", "copy " + a + " " + b},
      {"cut", {a}, "fileOk.cut", "cut " + a},
      {"copy_path", {a, b}, "fileOk.pathCopied", "paths " + a + " " + b},
      {"trash", {docs, a}, "fileOk.trashed", "trash " + docs + " " + a},
      {"reveal", {a, b}, "fileOk.revealed", "reveal " + a},
      {"terminal", {a}, "fileOk.terminalOpened", "terminal " + dir.path().string()},
      {"terminal", {docs}, "fileOk.terminalOpened", "terminal " + docs},
      {"Zip", {a}, "fileErr.unknownAction", ""},
      {"trash2", {a}, "fileErr.unknownAction", ""},
      {"IMG_PNG", {a}, "fileErr.unknownAction", ""},
      {"copy", {}, "fileErr.noFiles", ""},
      {"no_such", {}, "fileErr.noFiles", ""},
      {"copy", {a, (dir.path() / "gone").string(), b}, "fileErr.notFound", ""},
  };
  for (auto& c : cases) {
    RecordingDesktop desktop;
    FileActionContext ctx{desktop};
    auto r = run_file_action(ctx, c.action, c.paths);
    // std::get throws on a plain text, so this also requires a successful action to answer with a
    // FileMessage.
    std::string key = r ? std::get<FileMessage>(r->message).key : r.error().key;
    EXPECT_EQ(key, c.key) << c.action;
    EXPECT_EQ(desktop.calls, c.call.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.call})
        << c.action;
    if (r) {
      EXPECT_FALSE(r->output);
      EXPECT_TRUE(std::get<FileMessage>(r->message).vars.empty());
    }
  }
}

TEST(FileAction, ErrorsNameWhatFailed) {
  TempDir dir;
  put(dir.path() / "a.txt", "");
  RecordingDesktop desktop;
  FileActionContext ctx{desktop};
  std::string gone = (dir.path() / "gone.txt").string();
  // The variable holds the full path as it was passed in, not only its last component.
  EXPECT_EQ(run_file_action(ctx, "copy", {gone}).error().vars.at("name"), gone);
  EXPECT_EQ(run_file_action(ctx, "Zip", {(dir.path() / "a.txt").string()}).error().vars.at("action"), "Zip");
  desktop.answer = detail_error("Clipboard sibuk");
  // The desktop's error must come back unchanged, with nothing added by the copy action.
  EXPECT_EQ(run_file_action(ctx, "copy", {(dir.path() / "a.txt").string()}).error(),
            detail_error("Clipboard sibuk").error());
}

TEST(WindowsDesktop, CommandsOfTheWindowsForms) {
  auto runner = std::make_shared<FakeProcessRunner>();
  runner->on("powershell.exe", FakeProcessRunner::exits(0));
  runner->on("explorer.exe", FakeProcessRunner::exits(0));
  WindowsDesktop desktop(runner);
  ASSERT_TRUE(desktop.put_files_on_clipboard({"C:\\a.txt", "C:\\b.txt"}, ClipboardMode::Cut));
  ASSERT_TRUE(desktop.trash({"C:\\Docs"}));
  ASSERT_TRUE(desktop.reveal("C:\\My Files\\a.txt"));
  // Windows Terminal is missing: the hidden cmd opens a console instead.
  runner->on("cmd.exe", FakeProcessRunner::exits(0));
  ASSERT_TRUE(desktop.open_terminal("-odd"));
  auto cmds = runner->commands();
  // Four calls make five commands, because open_terminal tries Windows Terminal first (cmds[3])
  // and then falls back to cmd.exe (cmds[4]).
  ASSERT_EQ(cmds.size(), 5u);
  EXPECT_EQ(cmds[0].args.back(), powershell_encoded_command(kClipboardFilesScript));
  // The paths travel in the environment, joined by newlines, so the encoded script stays the same
  // for any selection.
  EXPECT_EQ(cmds[0].env, (std::vector<std::pair<std::string, std::string>>{{"TARNEL_PATHS", "C:\\a.txt\nC:\\b.txt"},
                                                                           {"TARNEL_MODE", "cut"}}));
  EXPECT_EQ(cmds[1].args.back(), powershell_encoded_command(kRecycleScript));
  // The quotes enclose the path alone, not the /select, before it.
  EXPECT_EQ(windows_command_line(cmds[2]), "explorer.exe /select,\"C:\\My Files\\a.txt\"");
  // The added ./ keeps a folder name that begins with a dash from looking like an option. The
  // working directory below needs no such prefix.
  EXPECT_EQ(cmds[3].args, (std::vector<std::string>{"-d", "./-odd"}));
  EXPECT_EQ(cmds[4].args, (std::vector<std::string>{"/c", "start", "cmd.exe"}));
  EXPECT_EQ(cmds[4].cwd, fs::path("-odd"));
  // With Stop, PowerShell ends the script at a cmdlet's error instead of carrying on with the next
  // statement.
  for (auto script : {kClipboardFilesScript, kClipboardPathsScript, kRecycleScript})
    EXPECT_TRUE(script.starts_with("$ErrorActionPreference = 'Stop'\n"));
}

}  // namespace
}  // namespace tarnel::files
