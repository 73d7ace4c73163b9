#pragma once
// Turns at the folders that things are moved into. Links moved into a folder
// are judged against every link it holds (see move_judging_links), and that
// judgement holds only while no other move changes the folder: two moves at
// once could each pass the other's links unseen ("x -> b/c/../.." judged
// before "b -> ." arrives, and "b" judged before "x" was made) and leave a
// way out. A move into a folder also writes into the folders below it (a
// folder merges into the one of its name), and a link judged there leads
// through the folders below it; so a turn at a folder is held against moves
// into it, into any folder inside it and into any folder that holds it.
// Moves into folders side by side go at once.
//
// A folder is known by its device and inode, so two names for one folder
// share their turn; its place by those of the folders on its way up to the
// root. Safe for concurrent use; a turn is held by one thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "files/file_message.h"

namespace tarnel::files {

class FolderTurn {
 public:
  // Waits until no other move holds `folder`, a folder inside it or one
  // that holds it, then holds it until the turn is destroyed. `waiting` is
  // called first, before any wait (a test orders two moves by it). An error
  // when the folder or one on its way up cannot be looked at.
  static FileResult<FolderTurn> take(const std::filesystem::path& folder,
                                     const std::function<void()>& waiting = {});
  FolderTurn(FolderTurn&& other) noexcept : id_(std::exchange(other.id_, std::nullopt)) {}
  FolderTurn& operator=(FolderTurn&&) = delete;
  ~FolderTurn();

 private:
  explicit FolderTurn(uint64_t id) : id_(id) {}
  std::optional<uint64_t> id_;
};

}  // namespace tarnel::files
