/*
 * Exercises the file commands by name and compares the JSON replies the page would get. Each test
 * builds its own bench, with a fresh app and a simulated world, so nothing carries over between
 * tests; within a test, later calls often depend on earlier ones. Replies are compared as parsed
 * JSON, and the raw text is consulted where member order matters.
 */
#include "app/file_commands.h"

#include <gtest/gtest.h>

#include "app/file_services.h"
#include "app/test_page_call.h"
#include "app/test_app.h"

namespace tarnel::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The file commands as the page reaches them: through the router, on the
// blocking pool, on real temporary folders.
struct FileCommandBench : testing::AppBench {
  // Built from the app and runtime of the base class, which are constructed before this member.
  testing::PageCaller page_call{app, runtime};
  std::string last_text;

  // The reply read as JSON; its text stays in `last_text`.
  std::pair<bool, json> call(const std::string& command, json payload = json::object(), std::string label = "main") {
    auto [ok, text] = page_call(command, std::move(payload), label);
    last_text = text;
    if (text.empty()) return {false, nullptr};  // no reply: already a failure
    return {ok, json::parse(text)};
  }
};

// Each row breaks one argument, apart from those that break several to show which is reported. In
// the first file_paste row paths and dest have the wrong type and cut is missing, yet only paths
// is named.
TEST(FileCommandsThroughTheRouter, ArgumentErrorsAreTexts) {
  FileCommandBench b;
  struct Case {
    const char* command;
    json payload;
    std::string error;
  } cases[] = {
      {"file_action", json{{"paths", json::array()}},
       "invalid args `action` for command `file_action`: command file_action missing required key action"},
      {"file_action", json{{"action", "copy"}, {"paths", "a"}},
       "invalid args `paths` for command `file_action`: invalid type: string \"a\", expected a sequence of strings"},
      // With several wrong, the first in reading order is the one reported.
      {"file_action", json::object(),
       "invalid args `action` for command `file_action`: command file_action missing required key action"},
      {"file_paste", json{{"paths", 1}, {"dest", 2}},
       "invalid args `paths` for command `file_paste`: invalid type: integer `1`, expected a sequence of strings"},
      {"file_paste", json{{"paths", json::array()}, {"dest", "/"}},
       "invalid args `cut` for command `file_paste`: command file_paste missing required key cut"},
      {"file_rename", json{{"paths", json::array()}, {"newName", 3}},
       "invalid args `newName` for command `file_rename`: invalid type: integer `3`, expected a string"},
      {"file_pick_folder", json{{"start", false}},
       "invalid args `start` for command `file_pick_folder`: invalid type: boolean `false`, expected a string"},
      {"file_crop_apply", json{{"path", "a.png"}, {"x", 0}, {"y", -1}, {"width", 1}, {"height", 1}},
       "invalid args `y` for command `file_crop_apply`: invalid value: integer `-1`, expected u32"},
      {"file_crop_apply", json{{"path", "a.png"}, {"x", 0}, {"y", 0}, {"width", 1}},
       "invalid args `height` for command `file_crop_apply`: command file_crop_apply missing required key height"},
      {"file_crop_preview", json::object(),
       "invalid args `path` for command `file_crop_preview`: command file_crop_preview missing required key path"},
  };
  // The expected error is wrapped as a JSON string, so a message object with the same words would
  // not pass.
  for (auto& c : cases) EXPECT_EQ(b.call(c.command, c.payload), std::make_pair(false, json(c.error))) << c.command;
}

// The arguments are all valid here, so the failure comes from the crop work in the pool and not
// from argument reading. The file is never created, and only the start of the text is compared,
// leaving the detail after the colon open.
TEST(FileCommandsThroughTheRouter, CropFailuresArePlainTexts) {
  FileCommandBench b;
  const std::string path = (b.dir / "none.png").string();
  auto [ok, error] = b.call("file_crop_apply", json{{"path", path}, {"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}});
  EXPECT_FALSE(ok);
  ASSERT_TRUE(error.is_string());
  EXPECT_TRUE(error.get<std::string>().starts_with("Gagal membuka gambar: ")) << error;
}

// Message failures carry a key and its variables. An empty path list gives empty vars, while the
// unknown action "Zip" is returned in vars. Inspecting an empty list is no failure: it succeeds
// with an empty array.
TEST(FileCommandsThroughTheRouter, FailuresAreMessageObjects) {
  FileCommandBench b;
  EXPECT_EQ(b.call("file_paste", json{{"paths", json::array()}, {"dest", b.dir.string()}, {"cut", false}}),
            std::make_pair(false, json{{"key", "fileErr.noFiles"}, {"vars", json::object()}}));
  EXPECT_EQ(b.call("file_action", json{{"action", "Zip"}, {"paths", {b.dir.string()}}}),
            std::make_pair(false, json{{"key", "fileErr.unknownAction"}, {"vars", {{"action", "Zip"}}}}));
  EXPECT_EQ(b.call("file_inspect", json{{"paths", json::array()}}), std::make_pair(true, json::array()));
  auto tools = b.call("file_tools");
  EXPECT_TRUE(tools.first);
  // Order is checked on the raw text because nlohmann::json sorts object keys when it parses; the
  // parsed value would hide a change from rar, sevenZip, ffmpeg.
  EXPECT_TRUE(b.last_text.starts_with(R"({"rar":)")) << b.last_text;
  EXPECT_NE(b.last_text.find(R"("sevenZip":)"), std::string::npos);
  EXPECT_TRUE(b.last_text.find(R"("sevenZip":)") < b.last_text.find(R"("ffmpeg":)"));
}

// Follows one file through copy, paste and reveal. Copy only fills the clipboard and has no output
// path; paste is given its paths explicitly and does not depend on that clipboard entry.
TEST(FileCommandsThroughTheRouter, CopyPutsTheFilesOnTheClipboardAndPasteCopiesThem) {
  FileCommandBench b;
  fs::create_directories(b.dir / "src");
  fs::create_directories(b.dir / "dst");
  tarnel::testing::put(b.dir / "src" / "a.txt", "A");
  std::string a = (b.dir / "src" / "a.txt").string();
  EXPECT_EQ(b.call("file_action", json{{"action", "copy"}, {"paths", {a}}}),
            std::make_pair(true, json{{"message", {{"key", "fileOk.copied"}, {"vars", json::object()}}}, {"output", nullptr}}));
  EXPECT_EQ(b.app.clipboard(), (std::pair<std::string, std::vector<std::string>>{"copy", {a}}));
  auto pasted = b.call("file_paste", json{{"paths", {a}}, {"dest", (b.dir / "dst").string()}, {"cut", false}});
  // Pins message ahead of output in the text, which the parsed comparison below cannot see. The
  // folder variable is the last part of the destination, dst, while output is the full path of the
  // new file.
  EXPECT_TRUE(b.last_text.starts_with(R"({"message":{"key":"fileOk.pasted","vars":{"folder":"dst"}},"output":)"))
      << b.last_text;
  EXPECT_EQ(pasted, std::make_pair(true, json{{"message", {{"key", "fileOk.pasted"}, {"vars", {{"folder", "dst"}}}}},
                                              {"output", (b.dir / "dst" / "a.txt").string()}}));
  EXPECT_EQ(tarnel::testing::slurp(b.dir / "dst" / "a.txt"), "A");
  // Reveal: the file manager over D-Bus when there is one.
  b.app.set_file_manager(true);
  EXPECT_TRUE(b.call("file_action", json{{"action", "reveal"}, {"paths", {a}}}).first);
  EXPECT_EQ(b.app.shown_items(), std::vector<fs::path>{a});
}

// One answer is queued and the first call uses it up, so the second gets null, as when no folder
// is chosen. The third names a label without a window and fails while its arguments are read,
// before any picker is asked.
TEST(FileCommandsThroughTheRouter, PickFolderNeedsAWindow) {
  FileCommandBench b;
  b.app.queue_folder_answer(std::optional<fs::path>(b.dir));
  EXPECT_EQ(b.call("file_pick_folder", json{{"start", (b.dir / "x").string()}}), std::make_pair(true, json(b.dir.string())));
  EXPECT_EQ(b.call("file_pick_folder", json::object()), std::make_pair(true, json(nullptr)));
  EXPECT_EQ(b.call("file_pick_folder", json::object(), "nowhere"),
            std::make_pair(false, json("current webview is not a WebviewWindow")));
}

// The same command passes through three states: no window gives null, a window with a folder gives
// its path, and a failing shell gives a plain error text.
TEST(FileCommandsThroughTheRouter, ExplorerFolderComesFromTheSimulatedShell) {
  FileCommandBench b;
  EXPECT_EQ(b.call("file_explorer_folder"), std::make_pair(true, json(nullptr)));
  platform::sim::SimWindow w;
  // The handle links the window to its folder: set_folder below uses the same 0x1234, and with a
  // different value the lookup would not find this folder.
  w.hwnd = 0x1234;
  w.class_name = "CabinetWClass";
  b.world.sim->add_window(w);
  b.world.sim->shell_folders().set_folder(0x1234, b.dir.string());
  EXPECT_EQ(b.call("file_explorer_folder"), std::make_pair(true, json(b.dir.string())));
  // The window and folder stay in place, so the changed reply comes from the failing lookup alone.
  b.world.sim->shell_folders().set_failing(true);
  EXPECT_EQ(b.call("file_explorer_folder"),
            std::make_pair(false, json("New-Object : Retrieving the COM class factory failed")));
}

}  // namespace
}  // namespace tarnel::app
