#pragma once
// Private folders where a program writes before its results are put where
// the user sees them. A program run on the user's files never writes beside
// them directly: it writes into a fresh folder of our own (mode 0700, a name
// nobody else can have chosen), the results are checked there, and only then
// moved into place, each under a name nothing uses, so nothing of the user's
// is replaced and a failed run leaves nothing behind.
//
// Used on blocking workers; each call owns its folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/file_message.h"

namespace tarnel::files {

// A new private folder inside `parent` (on the same file system as the
// place its contents go), removed with everything in it when destroyed
// unless kept.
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
};

// Takes out of `root` every entry that could reach outside it, and answers
// their names (relative to root, in the order found):
// - a link that resolves outside root: its target is absolute, or climbs
//   above root, judged where the link lies and following the links already
//   in root (so a chain "b -> .", "c -> b/..", "x -> c/../secret" is caught
//   at x); a chain longer than the system would follow counts as leaving;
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

// Where a move can be held up, so that a test puts two moves into one folder
// in the order it wants.
struct MoveStops {
  std::function<void()> waiting;  // before the move waits for its turn at the folder
  std::function<void()> listed;   // in its turn: the folder's links read, nothing moved yet
};

// Moves everything in `from` into `to` as move_without_replacing does, links
// last, and answers the names (relative to `from`) of the links left out. A
// link that was harmless where it was made can lead out beside what `to`
// already holds (a link "x -> ." there turns "x/x/x/../../.." into a way
// above it), so each link is judged where it will finally lie, against what
// is there then, and is not made when it would lead out of `to`. Once all
// are made they are judged again, together with the links `to` held before
// that resolved inside it: one of ours that now leads out goes, and so do
// ours that an earlier link now leads out through. Links of `to` that led
// out before stay as they were. When `to` holds more than can be looked
// through in good time, the links are all left out.
// Moves into one folder take turns (FolderTurn): the judging holds only while
// no other move changes the folder.
FileResult<std::vector<std::string>> move_judging_links(const std::filesystem::path& from,
                                                        const std::filesystem::path& to, const MoveStops& stops = {});

// Moves one file onto `target` only when nothing is there (never replaces).
// False with no error when the name is taken.
FileResult<bool> move_no_replace(const std::filesystem::path& from, const std::filesystem::path& target);

}  // namespace tarnel::files
