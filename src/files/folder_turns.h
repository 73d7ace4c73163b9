#pragma once
// Turns at the folders that things are moved into. Links moved into a folder
// are judged against every link it holds (see move_judging_links), and that
// judgement holds only while no other move changes the folder: the links a
// user made there are judged by their names past a missing name, so two
// moves at once could each keep a link that only the other's makes a way
// out of such a user's link, or one could take its link back after the
// other judged with it there. A move into a folder also writes into the
// folders below it (a folder merges into the one of its name), and a link
// judged there leads through the folders below it; so a turn at a folder is
// held against moves into it, into any folder inside it and into any folder
// that holds it. Moves into folders side by side go at once.
//
// A turn is waited for at most a stated time: a move that hangs (a folder
// on a mount that stopped answering) or a long one around the folder then
// ends the waiting move with fileErr.folderBusy naming the busy folder,
// instead of holding every move inside it for ever.
//
// A folder is known by its device and inode, so two names for one folder
// share their turn; its place by those of the folders on its way up to the
// root. Safe for concurrent use; a turn is held by one thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "files/file_message.h"

namespace tarnel::files {

// How long a move waits for its turn before it answers that the folder is
// busy. A turn lasts as long as a move and two looks through the folder's
// entries (at most 200,000), well under a second on a
// local disk; a minute leaves room for a slow one.
inline constexpr std::chrono::milliseconds kFolderTurnWait{60'000};

class FolderTurn {
 public:
  // Waits until no other move holds `folder`, a folder inside it or one
  // that holds it, then holds it until the turn is destroyed. After
  // `most_wait` without the turn: fileErr.folderBusy with `folder`, the full
  // path of a folder whose turn is held. `waiting` is called when the turn
  // is held elsewhere, before the wait (a test orders two moves by it). An
  // error when the folder or one on its way up cannot be looked at.
  static FileResult<FolderTurn> take(const std::filesystem::path& folder, std::chrono::milliseconds most_wait,
                                     const std::function<void()>& waiting = {});
  FolderTurn(FolderTurn&& other) noexcept : id_(std::exchange(other.id_, std::nullopt)) {}
  FolderTurn& operator=(FolderTurn&&) = delete;
  ~FolderTurn();

 private:
  explicit FolderTurn(uint64_t id) : id_(id) {}
  std::optional<uint64_t> id_;
};

}  // namespace tarnel::files
