/*
 * Moves items into a trash folder by rename, leaving for each a record of its old path and the
 * time. trash_items takes the items one by one: trash_one makes the path absolute, has
 * choose_trash pick a folder on the item's own device, reserves a name by creating the record and
 * then renames the item to it. A rename cannot cross file systems, which is why the device number
 * steers the choice. The functions that escape, unescape and build the record text touch no files.
 */
#include "files/xdg_trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/os_error.h"

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

// A folder of ours: made with 0700 when missing; an existing one must be a
// real folder (not a link) owned by us, or someone else could read or swap
// what we move there.
std::error_code own_folder(const fs::path& dir, unsigned uid) {
  // EEXIST is let through because the checks below decide whether the folder found can be used.
  // lstat, unlike stat, reports a link as a link, so S_ISDIR turns it down.
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return last_os_error();
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return last_os_error();
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid) return std::make_error_code(std::errc::permission_denied);
  return {};
}

// The outer folder comes first, so "files" and "info" are not created inside a folder that failed
// the check.
std::error_code ensure_trash(const fs::path& trash, unsigned uid) {
  if (auto ec = own_folder(trash, uid)) return ec;
  if (auto ec = own_folder(trash / "files", uid)) return ec;
  return own_folder(trash / "info", uid);
}

// The mount point holding `path`: the highest ancestor on the same device.
fs::path top_dir(const fs::path& path, dev_t dev) {
  fs::path top = path;
  // For /dev/shm/a, with /dev/shm a volume of its own, the first step accepts /dev/shm and the
  // second stops at /dev, whose device differs. If even the parent differs, the item is itself a
  // mount point and is returned.
  for (fs::path p = path.parent_path(); !p.empty(); p = p.parent_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0 || st.st_dev != dev) break;
    top = p;
    // The parent of "/" is "/" again, so without this stop the loop would not end.
    if (p == p.root_path()) break;
  }
  return top;
}

struct TrashChoice {
  fs::path trash;
  fs::path top;  // empty for the home trash, whose records hold absolute paths
};

std::expected<TrashChoice, std::error_code> choose_trash(const fs::path& item, dev_t item_dev,
                                                        const TrashPlaces& places) {
  std::error_code made;
  // An error here is not reported: if the folder is still absent the stat below fails, and the
  // item goes to its volume's trash instead.
  fs::create_directories(places.home_trash.parent_path(), made);
  struct stat home {};
  if (::stat(places.home_trash.parent_path().c_str(), &home) == 0 && home.st_dev == item_dev) {
    if (auto ec = ensure_trash(places.home_trash, places.uid)) return std::unexpected(ec);
    return TrashChoice{places.home_trash, {}};
  }
  fs::path top = top_dir(item, item_dev);
  // $topdir/.Trash, made by the administrator: a sticky folder, not a link.
  struct stat shared {};
  fs::path admin = top / ".Trash";
  if (::lstat(admin.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)) {
    fs::path mine = admin / std::to_string(places.uid);
    // An error_code is false on success. A failure here is no error of the call: the folder named
    // by user id is tried next.
    if (!ensure_trash(mine, places.uid)) return TrashChoice{mine, top};
  }
  fs::path own = top / fmt::format(".Trash-{}", places.uid);
  if (auto ec = ensure_trash(own, places.uid)) return std::unexpected(ec);
  return TrashChoice{own, top};
}

fs::path absolute_item(const fs::path& item) {
  std::error_code ec;
  fs::path abs = fs::absolute(item, ec);
  if (ec) abs = item;
  // The parent resolved, the item itself not: a link is trashed as a link.
  fs::path parent = fs::weakly_canonical(abs.parent_path(), ec);
  // When the parent cannot be resolved, dots are removed from the text alone, without following
  // links.
  return ec ? abs.lexically_normal() : parent / abs.filename();
}

FileStatus trash_one(const fs::path& given, const TrashPlaces& places) {
  fs::path item = absolute_item(given);
  struct stat st {};
  if (::lstat(item.c_str(), &st) != 0) return with_file_error(given, last_os_error());
  auto choice = choose_trash(item, st.st_dev, places);
  if (!choice) return with_file_error(given, choice.error());
  // With top /dev/shm, the item /dev/shm/a is recorded as "a", which still holds if the volume is
  // mounted elsewhere.
  std::string recorded =
      choice->top.empty() ? item.native() : item.lexically_relative(choice->top).native();
  std::string info_text = trash_info_text(recorded, std::time(nullptr));
  std::string base = item.filename().native();
  // The names tried for a.txt are a.txt, a.txt.2, a.txt.3 and so on, until neither the record nor
  // the file is taken.
  for (unsigned n = 1;; ++n) {
    std::string name = n == 1 ? base : fmt::format("{}.{}", base, n);
    fs::path info = choice->trash / "info" / (name + ".trashinfo");
    fs::path target = choice->trash / "files" / name;
    // The record first, exclusively: it reserves the name.
    if (auto ec = create_new_file(info, info_text)) {
      if (ec == std::errc::file_exists) continue;
      return with_file_error(given, ec);
    }
    auto ec = rename_no_replace(item, target);
    if (!ec) return {};
    ::unlink(info.c_str());
    // The name is taken in "files" though it had no record. The record just made is already
    // removed, so the next number starts clean.
    if (ec == std::errc::file_exists) continue;
    return with_file_error(given, ec);
  }
}

}  // namespace

TrashPlaces user_trash_places() {
  fs::path data;
  // A relative XDG_DATA_HOME counts as unset.
  if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x == '/') {
    data = x;
  } else if (const char* home = std::getenv("HOME"); home && *home) {
    data = fs::path(home) / ".local" / "share";
  } else {
    data = "/tmp";
  }
  return TrashPlaces{data / "Trash", static_cast<unsigned>(::getuid())};
}

FileStatus trash_items(const std::vector<fs::path>& items, const TrashPlaces& places) {
  for (const auto& item : items)
    if (auto st = trash_one(item, places); !st) return st;
  return {};
}

std::string trash_path_escape(std::string_view path) {
  std::string out;
  // The bytes are read unsigned: isalnum must not be given a negative value, and 0xC3 has to print
  // as %C3.
  for (unsigned char c : path) {
    bool keep = std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (keep) out.push_back(char(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string trash_path_unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a cut-off "%4" at the end, like "%zz" anywhere, is
    // copied as it stands.
    if (text[i] == '%' && i + 2 < text.size() + 0 && std::isxdigit((unsigned char)text[i + 1]) &&
        std::isxdigit((unsigned char)text[i + 2])) {
      out.push_back(char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

std::string trash_info_text(std::string_view path, std::time_t deleted) {
  std::tm local{};
  ::localtime_r(&deleted, &local);
  // tm_year counts from 1900 and tm_mon from 0: January 1970 is held as 70 and 0 and printed as
  // 1970-01.
  return fmt::format("[Trash Info]\nPath={}\nDeletionDate={:04}-{:02}-{:02}T{:02}:{:02}:{:02}\n",
                     trash_path_escape(path), local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                     local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace tarnel::files
