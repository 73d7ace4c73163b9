#include "files/paste.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "files/output_names.h"

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

std::vector<std::string> components(std::string_view path, bool windows_rules) {
  std::vector<std::string> out;
  std::string current;
  auto flush = [&] {
    if (!current.empty()) out.push_back(std::move(current));
    current.clear();
  };
  for (char c : path) {
    if (c == '/' || (windows_rules && c == '\\')) {
      flush();
    } else {
      current.push_back(windows_rules ? char(std::tolower((unsigned char)c)) : c);
    }
  }
  flush();
  return out;
}

// Copies one regular file's bytes, mode and times into a new file at `dst`.
std::error_code copy_file_contents(const fs::path& src, const fs::path& dst, bool follow, bool* created) {
  // O_NONBLOCK: should `src` have turned into a FIFO since it was examined,
  // the open does not wait for a writer; the fstat below then refuses it.
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW));
  if (in < 0) return last_os_error();
  FdCloser in_guard{in};
  struct stat st {};
  if (::fstat(in, &st) != 0) return last_os_error();
  if (!S_ISREG(st.st_mode)) return std::make_error_code(std::errc::invalid_argument);
  ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) & ~O_NONBLOCK);
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, st.st_mode & 07777);
  if (out < 0) return last_os_error();
  if (created) *created = true;
  FdCloser out_guard{out};
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return last_os_error();
    }
    if (n == 0) break;
    for (ssize_t off = 0; off < n;) {
      ssize_t w = ::write(out, buffer + off, size_t(n - off));
      if (w < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      off += w;
    }
  }
  ::fchmod(out, st.st_mode & 07777);
  struct timespec times[2] = {st.st_atim, st.st_mtim};
  ::futimens(out, times);
  // The close can be the first sign of a failed delayed write.
  int fd = out_guard.fd;
  out_guard.fd = -1;
  if (::close(fd) != 0) return last_os_error();
  return {};
}

std::error_code copy_tree(const fs::path& src, const fs::path& dst, bool top, CopyReport& report, const fs::path& rel) {
  struct stat st {}, own {};
  // The selected item itself is followed (a link to a file copies the
  // file); what lies inside a folder is taken as it is.
  if ((top ? ::stat(src.c_str(), &st) : ::lstat(src.c_str(), &st)) != 0) return last_os_error();
  if (::lstat(src.c_str(), &own) != 0) return last_os_error();
  auto copied = [&] {
    report.copied.push_back({rel, static_cast<uint64_t>(own.st_dev), static_cast<uint64_t>(own.st_ino)});
  };
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    fs::path target = fs::read_symlink(src, ec);
    if (ec) return ec;
    fs::create_symlink(target, dst, ec);
    if (!ec) copied();
    return ec;
  }
  if (S_ISREG(st.st_mode)) {
    auto ec = copy_file_contents(src, dst, top, top ? &report.created_target : nullptr);
    if (!ec) copied();
    return ec;
  }
  if (!S_ISDIR(st.st_mode)) {
    // A FIFO, socket or device: opening it could block or touch hardware.
    if (top) return std::make_error_code(std::errc::invalid_argument);
    report.skipped.push_back(rel);
    return {};
  }
  if (::mkdir(dst.c_str(), 0700) != 0) return last_os_error();
  if (top) report.created_target = true;
  DIR* dir = ::opendir(src.c_str());
  if (dir == nullptr) return last_os_error();
  std::unique_ptr<DIR, int (*)(DIR*)> guard(dir, ::closedir);
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) {
      if (errno != 0) return last_os_error();
      break;
    }
    std::string_view name(e->d_name);
    if (name == "." || name == "..") continue;
    if (auto ec = copy_tree(src / e->d_name, dst / e->d_name, false, report, rel / e->d_name)) return ec;
  }
  // The folder's own mode last, so a read-only folder still took its entries.
  ::chmod(dst.c_str(), st.st_mode & 07777);
  copied();
  return {};
}

fs::path canonical_or_given(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  return ec ? p : c;
}

void remove_tree(const fs::path& p) {
  std::error_code ec;
  fs::remove_all(p, ec);
}

}  // namespace

bool path_is_within(std::string_view folder, std::string_view path, bool windows_rules) {
  auto f = components(folder, windows_rules);
  auto p = components(path, windows_rules);
  if (f.size() > p.size()) return false;
  for (size_t i = 0; i < f.size(); ++i)
    if (f[i] != p[i]) return false;
  // Both absolute or both relative.
  auto rooted = [&](std::string_view s) { return !s.empty() && (s[0] == '/' || (windows_rules && s[0] == '\\')); };
  return rooted(folder) == rooted(path);
}

std::error_code copy_item(const fs::path& src, const fs::path& dst, CopyReport& report) {
  return copy_tree(src, dst, true, report, {});
}

std::error_code remove_copied(const fs::path& src, const CopyReport& report) {
  // A selected link was followed for the copy; the move takes the link
  // itself away, never what it points to.
  struct stat top {};
  if (::lstat(src.c_str(), &top) == 0 && S_ISLNK(top.st_mode)) {
    if (report.copied.empty() || static_cast<uint64_t>(top.st_ino) != report.copied.back().ino)
      return std::make_error_code(std::errc::device_or_resource_busy);
    return ::unlink(src.c_str()) == 0 ? std::error_code() : last_os_error();
  }
  for (const auto& item : report.copied) {
    fs::path p = item.rel.empty() ? src : src / item.rel;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return last_os_error();
    if (static_cast<uint64_t>(st.st_dev) != item.dev || static_cast<uint64_t>(st.st_ino) != item.ino)
      return std::make_error_code(std::errc::device_or_resource_busy);
    if ((S_ISDIR(st.st_mode) ? ::rmdir(p.c_str()) : ::unlink(p.c_str())) != 0) return last_os_error();
  }
  return {};
}

PasteOps PasteOps::real() { return PasteOps{rename_no_replace, copy_item}; }

FileResult<FileToolResult> file_paste(const std::vector<std::string>& paths, const std::string& dest, bool cut,
                                      const PasteOps& ops) {
  if (paths.empty()) return file_error("fileErr.noFiles");
  if (!is_folder_followed(dest)) return file_error("fileErr.destNotFound");
  fs::path dest_canonical = canonical_or_given(dest);
  fs::path last;
  for (const auto& item : paths) {
    fs::path src = item;
    struct stat st {};
    if (::stat(src.c_str(), &st) != 0)
      return std::unexpected(add_message_var(new_file_message("fileErr.notFound"), "name", file_name_text(src)));
    bool folder = S_ISDIR(st.st_mode);
    fs::path src_canonical = canonical_or_given(src);
    if (folder && path_is_within(src_canonical.native(), dest_canonical.native()))
      return std::unexpected(
          add_message_var(new_file_message("fileErr.pasteIntoSelf"), "name", file_name_text(src)));
    if (cut && src_canonical.parent_path() == dest_canonical) {
      last = src;
      continue;
    }
    // Each candidate name is taken by the operation itself: a name that was
    // free a moment ago and is taken now moves us on to the next.
    bool placed = false;
    bool moved = false;
    for (uint64_t n = 0; !placed; ++n) {
      fs::path target = copy_candidate(dest, src, folder, n);
      if (!nothing_at(target)) continue;
      if (cut && !moved) {
        auto ec = ops.rename(src, target);
        if (!ec) {
          last = target;
          placed = true;
          break;
        }
        if (ec == std::errc::file_exists) continue;
        // Another volume (or a rename refused): copy, then remove.
        moved = true;
      }
      CopyReport report;
      auto ec = ops.copy(src, target, report);
      // Taken between the look and the create: someone else's, left alone.
      if (ec == std::errc::file_exists && !report.created_target) continue;
      if (ec) {
        if (report.created_target) remove_tree(target);
        return with_file_error(src, ec);
      }
      if (cut) {
        if (!report.skipped.empty()) {
          // Not everything inside could be copied: the source stays whole.
          return with_file_error(src, "tidak semua isi bisa dipindah (" + path_text(report.skipped.front()) +
                                          " dilewati); sumber tetap di tempatnya");
        }
        // Only what was copied goes: a file that appeared in the source
        // while it was being copied stays there.
        if (auto rm = remove_copied(src, report)) return with_file_error(src, rm);
      }
      last = target;
      placed = true;
    }
  }
  FileMessage message = paths.size() == 1 ? new_file_message("fileOk.pasted")
                                          : add_count_var(new_file_message("fileOk.pastedMany"), paths.size());
  std::string folder_name = file_name_text(dest);
  message = add_message_var(std::move(message), "folder", folder_name.empty() ? dest : folder_name);
  return FileToolResult{std::move(message), last};
}

}  // namespace tarnel::files
