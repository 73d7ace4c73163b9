#include "files/staging.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/os_error.h"
#include "files/output_names.h"

namespace tarnel::files {

namespace fs = std::filesystem;

FileResult<StagingFolder> StagingFolder::create(const fs::path& parent) {
  std::error_code ec;
  fs::path base = fs::absolute(parent, ec);
  if (ec) return with_file_error(parent, ec);
  std::string tmpl = (base / ".tarnel-work-XXXXXX").native();
  if (::mkdtemp(tmpl.data()) == nullptr) return with_file_error(parent, last_os_error());
  return StagingFolder(fs::path(tmpl));
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept : path_(std::move(other.path_)) {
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
  fs::remove_all(path_, ec);
}

namespace {

// Whether a link's target, read from the folder `dir` (relative to root),
// stays inside root when resolved by names alone.
bool target_stays_inside(const fs::path& dir_in_root, const fs::path& target) {
  if (target.empty() || target.is_absolute()) return false;
  int depth = 0;
  for (const auto& part : dir_in_root) {
    if (part == "." || part.empty()) continue;
    ++depth;
  }
  for (const auto& part : target) {
    if (part == "." || part.empty()) continue;
    if (part == "..") {
      if (--depth < 0) return false;
    } else {
      ++depth;
    }
  }
  return true;
}

}  // namespace

std::optional<std::string> entry_leaving(const fs::path& root) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::path rel = it->path().lexically_relative(root);
    auto st = it->symlink_status(ec);
    if (ec) return rel.string();
    if (fs::is_symlink(st)) {
      fs::path target = fs::read_symlink(it->path(), ec);
      if (ec || !target_stays_inside(rel.parent_path(), target)) return rel.string();
      // Relative links are judged by names; a link through another link is
      // followed by the program reading it, so links to links are refused.
      continue;
    }
    if (!fs::is_regular_file(st) && !fs::is_directory(st)) return rel.string();
  }
  if (ec) return std::string(".");
  return std::nullopt;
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

FileStatus move_without_replacing(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  std::vector<fs::path> entries;
  for (auto it = fs::directory_iterator(from, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    entries.push_back(it->path());
  if (ec) return with_file_error(from, ec);
  for (const auto& entry : entries) {
    fs::path name = entry.filename();
    fs::path target = to / name;
    auto moved = move_no_replace(entry, target);
    if (!moved) return std::unexpected(moved.error());
    if (*moved) continue;
    // Taken. Folders meet folders (never through a link of the user's).
    if (is_real_folder(entry) && is_real_folder(target)) {
      if (auto st = move_without_replacing(entry, target); !st) return st;
      continue;
    }
    auto parts = split_file_name(name.native());
    for (uint64_t n = 1;; ++n) {
      fs::path numbered = to / numbered_output_name(parts.stem, parts.extension.value_or(""), n);
      auto again = move_no_replace(entry, numbered);
      if (!again) return std::unexpected(again.error());
      if (*again) break;
    }
  }
  return {};
}

}  // namespace tarnel::files
