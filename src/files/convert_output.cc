/*
 * Splits a source path into folder, stem and extension, and creates outputs under names that are
 * not yet taken. A name is claimed by creating an empty file or folder, and the bytes are written
 * into it in a second step. write_converted joins the two and removes the claimed file if writing
 * fails.
 */
#include "files/convert_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/os_error.h"
#include "files/output_names.h"

namespace tarnel::files {

namespace fs = std::filesystem;

ConvertParts convert_path_parts(const fs::path& path) {
  ConvertParts parts;
  parts.folder = path.parent_path();
  std::string name = file_name_text(path);
  if (name.empty()) {
    parts.stem = "file";
    return parts;
  }
  auto split = split_file_name(name);
  parts.stem = split.stem;
  if (split.extension) {
    std::string ext = *split.extension;
    // tolower is undefined for negative values, and bytes above 127 may be negative as char, hence
    // the cast.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    parts.extension = ext;
  }
  return parts;
}

// Creating the entry is itself the test for a free name: mkdir and O_EXCL fail if it exists, so
// two callers cannot both get it. For "foto" and "ico" the tries are "foto.ico", "foto (2).ico",
// "foto (3).ico".
Result<fs::path> claim_convert_path(const fs::path& folder, std::string_view name, std::string_view extension,
                                    bool folder_kind) {
  fs::path base = folder.empty() ? fs::path(".") : folder;
  for (uint64_t n = 1;; ++n) {
    std::string candidate = n == 1 ? std::string(name) : fmt::format("{} ({})", name, n);
    if (!extension.empty()) candidate += "." + std::string(extension);
    fs::path path = base / candidate;
    int rc = folder_kind ? ::mkdir(path.c_str(), 0755)
                         : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (rc >= 0) {
      // open returns a descriptor to close, but mkdir returns 0, and closing that would close
      // standard input.
      if (!folder_kind) ::close(rc);
      return path;
    }
    // Only a taken name leads to the next number; any other error would repeat for each name and
    // ends the search.
    if (errno != EEXIST) return fail(os_error_text(last_os_error()));
  }
}

// Expects a file that claim_convert_path has already made: without O_CREAT, a file that has
// vanished is an error.
Status write_claimed(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(last_os_error()));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      // The text is fetched before close, which may overwrite errno.
      auto text = os_error_text(last_os_error());
      ::close(fd);
      return fail(text);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  // Some file systems report a failed write only on close, so its result counts too.
  if (::close(fd) != 0) return fail(os_error_text(last_os_error()));
  return ok();
}

Result<fs::path> write_converted(const ConvertParts& parts, std::string_view extension, std::string_view bytes,
                                 std::string_view failure) {
  auto target = claim_convert_path(parts.folder, parts.stem, extension);
  if (!target) return fail(target.error());
  // `failure` is put before write errors only; an error in claiming the name is returned as it is.
  if (auto st = write_claimed(*target, bytes); !st) {
    ::unlink(target->c_str());
    return fail(std::string(failure) + st.error());
  }
  return *target;
}

}  // namespace tarnel::files
