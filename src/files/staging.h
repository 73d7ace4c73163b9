#pragma once
// Private folders where a program writes before its results are put where
// the user sees them. A program run on the user's files never writes beside
// them directly: it writes into a fresh folder of our own (mode 0700, a name
// nobody else can have chosen), the results are checked there, and only then
// moved into place, each under a name nothing uses, so nothing of the user's
// is replaced and a failed run leaves nothing behind.
//
// Used on blocking workers; each call owns its folder.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/file_message.h"
#include "files/folder_turns.h"

namespace tarnel::files {

// A new private folder inside `parent` (on the same file system as the
// place its contents go), removed with everything in it when destroyed.
// While it exists, a look through a folder around it for links
// (move_judging_links) passes over it.
class StagingFolder {
 public:
  static FileResult<StagingFolder> create(const std::filesystem::path& parent);
  StagingFolder(StagingFolder&& other) noexcept;
  StagingFolder& operator=(StagingFolder&&) = delete;
  ~StagingFolder();

  const std::filesystem::path& path() const { return path_; }

 private:
  explicit StagingFolder(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;
  std::optional<std::pair<dev_t, ino_t>> id_;  // as registered while it exists
};

// Takes out of `root` every entry that could reach outside it, and answers
// their names (relative to root, in the order found):
// - a link that resolves outside root: its target is absolute, or climbs
//   above root, judged where the link lies and following the links already
//   in root (so a chain "b -> .", "c -> b/..", "x -> c/../secret" is caught
//   at x); a chain longer than the system would follow counts as leaving;
// - a link whose way passes a name that does not exist with more after it
//   ("x -> R/n/L" with no R/n): a link made at that name later, by another
//   extraction in a folder inside, is judged there alone and could send the
//   rest anywhere (through a link of the user's, "R/L -> /etc");
// - a link whose text climbs ("..") after a name, or from where it lies
//   above root, even one that stays inside now: a link made later at that
//   name, by another extraction here or around root, could turn it outward
//   ("p -> q/../../etc/passwd" once "q -> ." arrives beside it);
// - a file that shares its data with a name outside root (a hard link to
//   something of someone else's);
// - anything that is not a plain file, folder or link (devices, FIFOs,
//   sockets).
// Links through a link that was taken out go with it. An error (with the
// entry) when the folder cannot be read or an entry cannot be removed.
FileResult<std::vector<std::string>> leave_out_escaping(const std::filesystem::path& root);

// Moves everything in `from` into `to` without replacing anything: a folder
// that exists at a name is merged into; a file or link whose name is taken
// goes under the next numbered name ("a (1).txt"). An error (with the entry)
// when a move fails; what was moved stays moved. With `folders`, each folder
// of `from` that was moved or merged is added with the folder it became.
using PlacedFolders = std::vector<std::pair<std::filesystem::path, std::filesystem::path>>;
FileStatus move_without_replacing(const std::filesystem::path& from, const std::filesystem::path& to,
                                  PlacedFolders* folders = nullptr);

// Where a move can be held up, so that a test puts two moves into one folder,
// or into folders one inside the other, in the order it wants.
struct MoveStops {
  std::function<void()> waiting;  // the folder's turn is held elsewhere, before the move waits for it
  std::function<void()> listed;   // in its turn: the folder's links read, nothing moved yet
  std::function<void()> made;     // in its turn: every link made, none judged again yet
};

// Moves everything in `from` into `to` as move_without_replacing does, links
// last, and answers the names (relative to `from`) of the links left out. A
// link that was harmless where it was made can lead out beside what `to`
// already holds (a link "x -> ." there turns "x/x/x/../../.." into a way
// above it), so each link is judged where it will finally lie, against what
// is there then, and is not made when it would lead out of `to`. Once all
// are made they are judged again, together with the links `to` held before
// that resolved inside it: one of ours that now leads out, or passes a name
// that does not exist with more after it, goes, and so do ours that an
// earlier link now leads out through. The links of `to` are the user's:
// past a missing name they are taken by their names, as the user meant
// them. Those that led out before stay as they were. When `to` holds more
// than can be looked through in good time, the links are all left out.
// Links outside `to` are not looked at: one the user made around it, whose
// way passes a name missing inside `to`, can be completed by what comes in.
// Moves take turns at the folders (FolderTurn), each waiting at most
// `turn_wait`: the judging holds only while no other move changes the
// folder.
FileResult<std::vector<std::string>> move_judging_links(const std::filesystem::path& from,
                                                        const std::filesystem::path& to,
                                                        std::chrono::milliseconds turn_wait = kFolderTurnWait,
                                                        const MoveStops& stops = {});

// Moves one file onto `target` only when nothing is there (never replaces).
// False with no error when the name is taken.
FileResult<bool> move_no_replace(const std::filesystem::path& from, const std::filesystem::path& target);

}  // namespace tarnel::files
