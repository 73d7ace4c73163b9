#include "files/folder_turns.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "common/test_files.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

std::string busy_folder(const FileResult<FolderTurn>& turn) {
  if (turn) return "";
  EXPECT_EQ(turn.error().key, "fileErr.folderBusy");
  return turn.error().vars.at("folder");
}

// A turn held at a/b keeps moves into it (by any name), inside it and around
// it waiting, and only those: past its wait each is told which folder is
// busy. A move that need not wait is not told it waits.
TEST(FolderTurns, AHeldTurnHoldsItsFolderInsideAndAroundItForTheWaitOnly) {
  TempDir dir;
  fs::path held_at = dir.path() / "a" / "b";
  fs::create_directories(held_at / "c");
  fs::create_directories(dir.path() / "a" / "x");
  fs::create_directory_symlink(held_at, dir.path() / "other-name");
  auto held = FolderTurn::take(held_at, kFolderTurnWait);
  ASSERT_TRUE(held);
  std::string busy = fs::canonical(held_at).string();

  const std::pair<fs::path, bool> cases[] = {
      {held_at, true},
      {dir.path() / "other-name", true},
      {held_at / "c", true},
      {dir.path() / "a", true},
      {dir.path(), true},
      {dir.path() / "a" / "x", false},
  };
  for (const auto& [folder, waits] : cases) {
    SCOPED_TRACE(folder.string());
    bool told = false;
    auto turn = FolderTurn::take(folder, std::chrono::milliseconds(0), [&] { told = true; });
    EXPECT_EQ(busy_folder(turn), waits ? busy : "");
    EXPECT_EQ(told, waits);
  }
}

// A move waiting within its time takes the turn once the holder lets go.
TEST(FolderTurns, AWaiterTakesTheTurnWhenItIsFreed) {
  TempDir dir;
  std::optional<FolderTurn> held;
  held.emplace(*FolderTurn::take(dir.path(), kFolderTurnWait));
  std::mutex mutex;
  std::condition_variable changed;
  bool waiting = false;
  std::optional<FileResult<FolderTurn>> got;
  std::thread waiter([&] {
    auto turn = FolderTurn::take(dir.path(), kFolderTurnWait, [&] {
      std::lock_guard lock(mutex);
      waiting = true;
      changed.notify_all();
    });
    std::lock_guard lock(mutex);
    got.emplace(std::move(turn));
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting; });
  }
  held.reset();
  waiter.join();
  ASSERT_TRUE(got && *got) << (got ? got->error().key : "");
}

}  // namespace
}  // namespace tarnel::files
