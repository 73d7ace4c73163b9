/*
 * Builds the names given to outputs and copies, and finds or takes the first one not in use. Each
 * name is computed from a counter n, and the searches count n up from 0 until a name fits. Two of
 * the searches only look at the disk, while claim_output tests a name by creating it.
 */
#include "files/output_names.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/os_error.h"
#include "common/utf8.h"

namespace tarnel::files {

namespace fs = std::filesystem;

bool is_folder_followed(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only ENOENT means free. Any other lstat failure, such as EACCES, counts as taken, so a name that
// could not be checked is not offered.
bool nothing_at(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) != 0 && errno == ENOENT;
}

// The last dot of ".." is at 1, so the dot == 0 test misses it and it needs its own. "trailing."
// gets an empty extension rather than none, so copy_name puts the dot back.
NameParts split_file_name(std::string_view name) {
  auto dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || name == "..") return {std::string(name), std::nullopt};
  return {std::string(name.substr(0, dot)), std::string(name.substr(dot + 1))};
}

std::string display_stem(const fs::path& path) {
  std::string name = file_name_text(path);
  if (name.empty()) return "Berkas";
  if (is_folder_followed(path)) return name;
  return split_file_name(name).stem;
}

std::string numbered_output_name(std::string_view stem, std::string_view extension, uint64_t n) {
  std::string name = n == 0 ? std::string(stem) : fmt::format("{} ({})", stem, n);
  if (!extension.empty()) name += fmt::format(".{}", extension);
  return name;
}

std::string copy_name(const NameParts& parts, uint64_t n) {
  std::string name = n <= 1 ? parts.stem + " - Copy" : fmt::format("{} - Copy ({})", parts.stem, n);
  if (parts.extension) name += "." + *parts.extension;
  return name;
}

fs::path free_output_path(const fs::path& folder, std::string_view stem, std::string_view extension) {
  for (uint64_t n = 0;; ++n) {
    fs::path candidate = folder / numbered_output_name(stem, extension, n);
    if (nothing_at(candidate)) return candidate;
  }
}

FileResult<fs::path> claim_output(const fs::path& folder, std::string_view stem, std::string_view extension,
                                  OutputKind kind) {
  for (uint64_t n = 0;; ++n) {
    fs::path candidate = folder / numbered_output_name(stem, extension, n);
    int rc;
    if (kind == OutputKind::Folder) {
      rc = ::mkdir(candidate.c_str(), 0755);
    } else {
      // O_EXCL also refuses a link of any kind at the name, dangling or not.
      rc = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
      // The empty file holds the name, not the descriptor. close's 0 makes rc mean success for
      // both kinds.
      if (rc >= 0) rc = ::close(rc);
    }
    if (rc == 0) return candidate;
    if (errno != EEXIST) return with_file_error(candidate, last_os_error());
  }
}

fs::path copy_candidate(const fs::path& dest, const fs::path& src, bool src_is_folder, uint64_t n) {
  std::string name = file_name_text(src);
  // A trailing slash leaves filename() empty, and joining that would name dest itself.
  if (n == 0) return dest / (src.filename().empty() ? fs::path(name) : src.filename());
  NameParts parts = src_is_folder ? NameParts{name, std::nullopt} : split_file_name(name);
  return dest / copy_name(parts, n);
}

fs::path free_copy_name(const fs::path& dest, const fs::path& src) {
  bool folder = is_folder_followed(src);
  for (uint64_t n = 0;; ++n) {
    // n 1 is " - Copy", 2 is " - Copy (2)".
    fs::path candidate = copy_candidate(dest, src, folder, n);
    if (nothing_at(candidate)) return candidate;
  }
}

}  // namespace tarnel::files
