#include "files/staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/os_error.h"
#include "files/folder_turns.h"
#include "files/output_names.h"

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

using FileId = std::pair<dev_t, ino_t>;

// The private folders that exist now, by device and inode: a look through a
// destination passes over those of other runs inside it (see links_under).
// Written under staging_mutex when a folder is made and once it is removed.
// Known by what they are, not by their names: an archive may hold a folder
// of any name.
std::mutex staging_mutex;
std::set<FileId> live_staging;

std::optional<FileId> folder_id(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

bool is_staging_folder(const FileId& id) {
  std::lock_guard lock(staging_mutex);
  return live_staging.contains(id);
}

}  // namespace

FileResult<StagingFolder> StagingFolder::create(const fs::path& parent) {
  std::error_code ec;
  fs::path base = fs::absolute(parent, ec);
  if (ec) return with_file_error(parent, ec);
  std::string tmpl = (base / ".tarnel-work-XXXXXX").native();
  if (::mkdtemp(tmpl.data()) == nullptr) return with_file_error(parent, last_os_error());
  StagingFolder folder{fs::path(tmpl)};
  folder.id_ = folder_id(folder.path_);
  if (folder.id_) {
    std::lock_guard lock(staging_mutex);
    live_staging.insert(*folder.id_);
  }
  return folder;
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : path_(std::move(other.path_)), id_(std::exchange(other.id_, std::nullopt)) {
  other.path_.clear();
}

StagingFolder::~StagingFolder() {
  if (path_.empty()) return;
  std::error_code ec;
  // A folder the program left unreadable still goes: give ourselves access.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  if (!id_) {
    fs::remove_all(path_, ec);
    return;
  }
  // What it holds first; then the folder itself goes from the disk and from
  // the list at once, so that no new folder given its inode meanwhile is
  // taken for it.
  std::vector<fs::path> entries;
  for (auto it = fs::directory_iterator(path_, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path());
  for (const auto& entry : entries) fs::remove_all(entry, ec);
  std::lock_guard lock(staging_mutex);
  if (::rmdir(path_.c_str()) != 0) fs::remove_all(path_, ec);
  live_staging.erase(*id_);
}

namespace {

// As many links as the system follows in one name before it gives up.
constexpr int kMostLinksFollowed = 40;

std::vector<std::string> components(const fs::path& path) {
  std::vector<std::string> out;
  for (const auto& part : path) {
    if (part.empty() || part == "." || part == "/") continue;
    out.push_back(part.native());
  }
  return out;
}

fs::path joined(const fs::path& root, const std::vector<std::string>& parts) {
  fs::path p = root;
  for (const auto& part : parts) p /= part;
  return p;
}

// Where a link's text leads, as far as what is there now tells.
struct Resolution {
  bool inside = false;
  // A name on the way was missing and more followed it: that rest was taken
  // by its names alone, and a link made later at the missing name (by
  // another extraction, here or in a folder inside) decides where it leads.
  bool past_missing = false;
};

// Whether `target`, read as a link's text in the folder `dir` (components
// relative to root), stays inside root when the system resolves it: ".."
// climbs, links met on the way are followed with their own text, and once a
// name is missing the rest is taken by its names alone.
// With `through`, the links followed are added to it.
Resolution resolve(const fs::path& root, std::vector<std::string> dir, const fs::path& target,
                   std::vector<fs::path>* through = nullptr) {
  Resolution out;
  if (target.empty() || target.is_absolute()) return out;
  std::vector<std::string> pending = components(target);
  std::reverse(pending.begin(), pending.end());  // the next one at the back
  int links_left = kMostLinksFollowed;
  bool missing = false;
  while (!pending.empty()) {
    std::string part = std::move(pending.back());
    pending.pop_back();
    if (missing) out.past_missing = true;
    if (part == "..") {
      if (dir.empty()) return out;
      dir.pop_back();
      continue;
    }
    if (!missing) {
      fs::path here = joined(root, dir) / part;
      struct stat st {};
      if (::lstat(here.c_str(), &st) != 0) {
        missing = true;
      } else if (S_ISLNK(st.st_mode)) {
        if (--links_left < 0) return out;
        if (through) through->push_back(here);
        std::error_code ec;
        fs::path next = fs::read_symlink(here, ec);
        if (ec || next.empty() || next.is_absolute()) return out;
        auto more = components(next);
        pending.insert(pending.end(), more.rbegin(), more.rend());
        continue;
      }
    }
    dir.push_back(std::move(part));
  }
  out.inside = true;
  return out;
}

// A link of an extraction's stays inside only through what is there: every
// name on its way exists but perhaps the last. A later link at a missing
// name would be judged in its own folder only, and could turn this one
// through a link the user made ("x -> R/n/L" with the user's "R/L -> /etc",
// then "n -> ." extracted into R).
bool resolves_inside_now(const fs::path& root, const std::vector<std::string>& dir, const fs::path& target,
                         std::vector<fs::path>* through = nullptr) {
  auto r = resolve(root, dir, target, through);
  return r.inside && !r.past_missing;
}

// Whether a link's text climbs only at its start, and no higher than the
// `depth` folders it lies below root. A ".." after a name climbs from
// whatever that name is when the link is followed, and a later link made at
// that name (by another extraction, here or in a folder around) can send it
// anywhere; a ".." at the start climbs from where the link itself lies.
bool climbs_only_at_start(const fs::path& target, size_t depth) {
  bool named = false;
  for (const auto& part : components(target)) {
    if (part != "..") named = true;
    else if (named || depth-- == 0) return false;
  }
  return true;
}

}  // namespace

FileResult<std::vector<std::string>> leave_out_escaping(const fs::path& root) {
  std::vector<fs::path> links;
  std::vector<fs::path> odd;  // neither file, folder nor link
  struct Shared {
    nlink_t links = 0;
    std::vector<fs::path> names;
  };
  std::map<std::pair<dev_t, ino_t>, Shared> shared;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) return with_file_error(it->path().lexically_relative(root), last_os_error());
    if (S_ISLNK(st.st_mode)) {
      links.push_back(it->path());
    } else if (S_ISREG(st.st_mode)) {
      if (st.st_nlink > 1) {
        auto& entry = shared[{st.st_dev, st.st_ino}];
        entry.links = st.st_nlink;
        entry.names.push_back(it->path());
      }
    } else if (!S_ISDIR(st.st_mode)) {
      odd.push_back(it->path());
    }
  }
  if (ec) return with_file_error(root, ec);

  // Judged all before any goes: a link through one that leaves also leaves
  // (its resolution passes outside on the way).
  std::vector<fs::path> going = odd;
  for (const auto& link : links) {
    fs::path target = fs::read_symlink(link, ec);
    auto dir = components(link.parent_path().lexically_relative(root));
    if (ec || !climbs_only_at_start(target, dir.size()) || !resolves_inside_now(root, dir, target))
      going.push_back(link);
  }
  for (auto& [id, entry] : shared)
    if (entry.names.size() < entry.links) going.insert(going.end(), entry.names.begin(), entry.names.end());

  std::vector<std::string> names;
  for (const auto& path : going) {
    if (::unlink(path.c_str()) != 0) return with_file_error(path.lexically_relative(root), last_os_error());
    names.push_back(path.lexically_relative(root).string());
  }
  return names;
}

FileResult<bool> move_no_replace(const fs::path& from, const fs::path& target) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS) return with_file_error(target, last_os_error());
  // A file system without no-replace renames: a hard link is just as
  // exclusive for files; folders are made and merged by the caller.
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return with_file_error(from, last_os_error());
  if (S_ISDIR(st.st_mode)) {
    if (::mkdir(target.c_str(), 0755) != 0) {
      if (errno == EEXIST) return false;
      return with_file_error(target, last_os_error());
    }
    auto merged = move_without_replacing(from, target);
    if (!merged) return std::unexpected(merged.error());
    ::rmdir(from.c_str());
    return true;
  }
  if (::link(from.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return with_file_error(target, last_os_error());
  }
  ::unlink(from.c_str());
  return true;
}

namespace {

bool is_real_folder(const fs::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

FileStatus move_without_replacing(const fs::path& from, const fs::path& to, PlacedFolders* folders) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path());
  if (ec) return with_file_error(from, ec);
  for (const auto& entry : entries) {
    fs::path name = entry.filename();
    fs::path target = to / name;
    bool folder = is_real_folder(entry);
    auto placed = [&](const fs::path& at) {
      if (folder && folders) folders->emplace_back(entry, at);
    };
    auto moved = move_no_replace(entry, target);
    if (!moved) return std::unexpected(moved.error());
    if (*moved) {
      placed(target);
      continue;
    }
    // Taken. Folders meet folders (never through a link of the user's).
    if (folder && is_real_folder(target)) {
      placed(target);
      if (auto st = move_without_replacing(entry, target, folders); !st) return st;
      continue;
    }
    auto parts = split_file_name(name.native());
    for (uint64_t n = 1;; ++n) {
      fs::path numbered = to / numbered_output_name(parts.stem, parts.extension.value_or(""), n);
      auto again = move_no_replace(entry, numbered);
      if (!again) return std::unexpected(again.error());
      if (*again) {
        placed(numbered);
        break;
      }
    }
  }
  return {};
}

namespace {

std::optional<FileId> link_id(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Past this many entries a destination is not looked through: its links
// cannot be judged in good time.
constexpr size_t kMostEntriesLookedThrough = 200'000;

struct LinkAt {
  fs::path path;
  FileId id;
};

// Every link under `root`; none when there are too many entries to look
// through or a folder cannot be read. The private folders of runs at work
// (another extraction's under root, or this one's own) are passed over and
// not counted: what is in them is no link of root's yet, and each is judged
// by its own move. A folder that goes while it is looked through (such a
// folder, removed as its run ends) holds no link any more: it is passed over.
std::optional<std::vector<LinkAt>> links_under(const fs::path& root) {
  std::vector<LinkAt> out;
  std::vector<fs::path> folders{root};
  size_t seen = 0;
  while (!folders.empty()) {
    fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      struct stat st {};
      if (::lstat(it->path().c_str(), &st) != 0) continue;  // gone since it was listed
      if (S_ISDIR(st.st_mode) && is_staging_folder({st.st_dev, st.st_ino})) continue;
      if (++seen > kMostEntriesLookedThrough) return std::nullopt;
      if (S_ISLNK(st.st_mode)) out.push_back({it->path(), {st.st_dev, st.st_ino}});
      else if (S_ISDIR(st.st_mode)) folders.push_back(it->path());
    }
    if (ec && (folder == root || ec != std::errc::no_such_file_or_directory)) return std::nullopt;
  }
  return out;
}

// Whether `link` under root leads out of it. One of ours must stay inside
// through what is there; one of the user's, made before, is taken as the
// user meant it: past a missing name, by its names.
enum class Whose { Ours, Users };
bool leads_out(const fs::path& root, const fs::path& link, Whose whose, std::vector<fs::path>* through = nullptr) {
  std::error_code ec;
  fs::path target = fs::read_symlink(link, ec);
  if (ec) return true;
  auto dir = components(link.parent_path().lexically_relative(root));
  if (whose == Whose::Ours) return !resolves_inside_now(root, dir, target, through);
  return !resolve(root, dir, target, through).inside;
}

// Where the folder `dir` of the source went: under the deepest moved or
// merged folder that holds it.
fs::path placed_folder(const PlacedFolders& folders, const fs::path& dir) {
  const std::pair<fs::path, fs::path>* best = nullptr;
  size_t best_depth = 0;
  for (const auto& entry : folders) {
    auto rel = dir.lexically_relative(entry.first);
    if (rel.empty() || *rel.begin() == "..") continue;
    size_t depth = components(entry.first).size();
    if (!best || depth > best_depth) best = &entry, best_depth = depth;
  }
  return (best->second / dir.lexically_relative(best->first)).lexically_normal();
}

// Makes a link with `text` at `dir/name`, or at the next numbered name when
// that is taken; where it was made.
FileResult<fs::path> make_link_without_replacing(const fs::path& text, const fs::path& dir, const fs::path& name) {
  auto parts = split_file_name(name.native());
  for (uint64_t n = 0;; ++n) {
    fs::path at = dir / (n == 0 ? name : fs::path(numbered_output_name(parts.stem, parts.extension.value_or(""), n)));
    if (::symlink(text.c_str(), at.c_str()) == 0) return at;
    if (errno != EEXIST) return with_file_error(at, last_os_error());
  }
}

}  // namespace

FileResult<std::vector<std::string>> move_judging_links(const fs::path& from_in, const fs::path& to_in,
                                                        std::chrono::milliseconds turn_wait, const MoveStops& stops) {
  std::error_code ec;
  fs::path from = fs::absolute(from_in, ec).lexically_normal();
  if (ec) return with_file_error(from_in, ec);
  fs::path to = fs::absolute(to_in, ec).lexically_normal();
  if (ec) return with_file_error(to_in, ec);

  // The links leave `from` first, kept as their text, so the rest moves
  // without them.
  struct Pending {
    std::string name;
    fs::path text;
  };
  std::vector<Pending> pending;
  for (auto it = fs::recursive_directory_iterator(from, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!link_id(it->path())) continue;
    fs::path text = fs::read_symlink(it->path(), ec);
    if (ec) break;
    pending.push_back({it->path().lexically_relative(from).string(), text});
  }
  if (ec) return with_file_error(from, ec);
  for (const auto& link : pending)
    if (::unlink((from / link.name).c_str()) != 0) return with_file_error(link.name, last_os_error());

  // From the first look at `to` to the last judging, no other move changes it.
  auto turn = FolderTurn::take(to, turn_wait, stops.waiting);
  if (!turn) return std::unexpected(turn.error());

  // The links `to` holds already that stay inside it: ours must not change that.
  std::set<FileId> held_inside;
  std::optional<std::vector<LinkAt>> before;
  if (!pending.empty()) {
    before = links_under(to);
    if (before)
      for (const auto& link : *before)
        if (!leads_out(to, link.path, Whose::Users)) held_inside.insert(link.id);
  }
  if (stops.listed) stops.listed();

  PlacedFolders folders{{from, to}};
  if (auto st = move_without_replacing(from, to, &folders); !st) return std::unexpected(st.error());
  std::vector<std::string> left_out;
  if (!before) {
    for (auto& link : pending) left_out.push_back(std::move(link.name));
    return left_out;
  }

  struct Made {
    fs::path path;
    std::string name;
  };
  std::map<FileId, Made> ours;
  // A link that would lead out beside what is there now is not made. One
  // that passes a missing name is made for now: another of ours, made after
  // it, may be that name; all of ours are judged again below, in place.
  for (auto& link : pending) {
    fs::path staged = from / link.name;
    fs::path dir = placed_folder(folders, staged.parent_path());
    if (!resolve(to, components(dir.lexically_relative(to)), link.text).inside) {
      left_out.push_back(std::move(link.name));
      continue;
    }
    auto made = make_link_without_replacing(link.text, dir, staged.filename());
    if (!made) return std::unexpected(made.error());
    if (auto id = link_id(*made)) ours[*id] = {*made, std::move(link.name)};
  }
  if (stops.made) stops.made();

  // Judged again, all in place, until a round removes nothing: a removal
  // can leave another of ours past a missing name. Each round but the last
  // removes one at least.
  auto take_out = [&](std::map<FileId, Made>::iterator mine) -> FileStatus {
    if (::unlink(mine->second.path.c_str()) != 0 && errno != ENOENT)
      return with_file_error(mine->second.path.lexically_relative(to), last_os_error());
    left_out.push_back(std::move(mine->second.name));
    ours.erase(mine);
    return {};
  };
  for (bool removed = true; removed && !ours.empty();) {
    removed = false;
    auto now = links_under(to);
    if (!now) {
      while (!ours.empty())
        if (auto st = take_out(ours.begin()); !st) return std::unexpected(st.error());
      break;
    }
    for (const auto& link : *now) {
      auto mine = ours.find(link.id);
      if (mine == ours.end() && !held_inside.contains(link.id)) continue;
      std::vector<fs::path> through;
      if (!leads_out(to, link.path, mine == ours.end() ? Whose::Users : Whose::Ours, &through)) continue;
      if (mine == ours.end()) {
        // An earlier link that leads out now does so through ours.
        for (const auto& step : through) {
          auto id = link_id(step);
          mine = id ? ours.find(*id) : ours.end();
          if (mine == ours.end()) continue;
          if (auto st = take_out(mine); !st) return std::unexpected(st.error());
          removed = true;
        }
      } else {
        if (auto st = take_out(mine); !st) return std::unexpected(st.error());
        removed = true;
      }
    }
  }
  return left_out;
}

}  // namespace tarnel::files
