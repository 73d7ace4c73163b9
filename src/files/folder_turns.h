#pragma once
// Turns at a folder that things are moved into. Links moved into a folder
// are judged against every link it holds (see move_judging_links), and that
// judgement holds only while no other move changes the folder: two moves at
// once could each pass the other's links unseen ("x -> b/c/../.." judged
// before "b -> ." arrives, and "b" judged before "x" was made) and leave a
// way out. So moves into one folder take turns.
//
// A folder is known by its device and inode, so two names for one folder
// share their turn. Safe for concurrent use; a turn is held by one thread.
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "files/file_message.h"

namespace tarnel::files {

class FolderTurn {
 public:
  // Waits until no other move holds `folder`, then holds it until the turn
  // is destroyed. `waiting` is called first, before any wait (a test orders
  // two moves by it). An error when the folder cannot be looked at.
  static FileResult<FolderTurn> take(const std::filesystem::path& folder,
                                     const std::function<void()>& waiting = {});
  FolderTurn(FolderTurn&& other) noexcept : key_(std::exchange(other.key_, std::nullopt)) {}
  FolderTurn& operator=(FolderTurn&&) = delete;
  ~FolderTurn();

 private:
  using Key = std::pair<dev_t, ino_t>;
  explicit FolderTurn(Key key) : key_(key) {}
  std::optional<Key> key_;
};

}  // namespace tarnel::files
