/*
 * Checks the choice of starting folder against real temporary directories, then the dialog call
 * against a fake app. The fake gives out queued answers and records its requests, so the second
 * test makes three calls first and looks at what was asked of the dialog at the end.
 */
#include "files/pick_folder.h"

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "shell/fake/fake_shell.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;

TEST(PickFolder, StartsInTheFolderHoldingTheItem) {
  testing::TempDir dir;
  fs::create_directories(dir.path() / "Pictures");
  testing::put(dir.path() / "Pictures" / "a.jpg", "");
  // A file leads to its folder, a folder to its own parent, and an item whose folder is gone to
  // none.
  struct Case {
    std::optional<std::string> start;
    std::optional<fs::path> want;
  } cases[] = {
      {(dir.path() / "Pictures" / "a.jpg").string(), dir.path() / "Pictures"},
      {(dir.path() / "Pictures").string(), dir.path()},
      {(dir.path() / "gone" / "a.jpg").string(), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(picker_start_folder(c.start), c.want) << c.start.value_or("none");
}

TEST(PickFolder, AnswersTheChoiceOrNull) {
  testing::TempDir dir;
  shell::fake::FakeApp app;
  auto window = app.add_window("radial");
  app.queue_folder_answer(std::optional<fs::path>(dir.path()));
  EXPECT_EQ(file_pick_folder(app, window, std::nullopt, (dir.path() / "x").string()).value(), dir.path().string());
  // Cancelled: null, not an error.
  EXPECT_EQ(file_pick_folder(app, window, "Tempel ke", std::nullopt).value(), std::nullopt);
  // Queued only now, because the call before it needs an empty queue: that is how the fake plays a
  // cancel.
  app.queue_folder_answer(fail("the event loop is gone"));
  EXPECT_EQ(file_pick_folder(app, window, std::nullopt, std::nullopt).error(),
            detail_error("the event loop is gone").error());
  auto requests = app.folder_requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].parent_label, "radial");
  EXPECT_EQ(requests[0].title, "Select folder");
  // "x" was never created; its parent exists, and that is enough for a starting folder.
  EXPECT_EQ(requests[0].start, dir.path());
  EXPECT_EQ(requests[1].title, "Tempel ke");
}

}  // namespace
}  // namespace tarnel::files
