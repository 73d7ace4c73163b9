/*
 * Gathers size, counts, times and attributes for one or several paths into a single JSON object
 * with the same keys in both cases. Each path is looked up first, folders are then walked into
 * shared totals, and a lone item also gets its own details, with image or PDF facts chosen by
 * extension. With several paths the details of a single item are replaced by neutral fallbacks. A
 * path that cannot be looked up ends the whole call with an error.
 */
#include "files/properties.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/unistr.h>

#include <algorithm>
#include <mutex>

#include "files/file_codecs.h"
#include "files/output_names.h"
#include "common/regular_file.h"

namespace tarnel::files {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// Closes a listing when it goes out of scope.
struct Listing {
  // Stays null when opendir failed; the destructor tests for that, since closedir needs an open
  // listing.
  DIR* dir = nullptr;
  ~Listing() {
    if (dir) ::closedir(dir);
  }
};

}  // namespace

bool walk_folder_totals(const fs::path& root, FolderTotals& totals, uint64_t ceiling) {
  // An explicit stack takes the place of recursion, so deep trees use heap memory and not call
  // stack. Subfolders wait here as paths and are opened after the current listing is closed, which
  // keeps one directory open at a time.
  std::vector<fs::path> stack{root};
  while (!stack.empty()) {
    fs::path folder = std::move(stack.back());
    stack.pop_back();
    Listing listing{::opendir(folder.c_str())};
    if (listing.dir == nullptr) continue;
    int fd = ::dirfd(listing.dir);
    while (dirent* entry = ::readdir(listing.dir)) {
      std::string_view name(entry->d_name);
      if (name == "." || name == "..") continue;
      // Tested before counting, so the totals never pass the ceiling through this walk. With a
      // ceiling of 4, a tree of exactly 4 entries ends normally and returns false; meeting one
      // more returns true. The totals carry over from earlier walks, so the ceiling covers the
      // whole call.
      if (totals.files + totals.folders >= ceiling) return true;
      struct stat st {};
      // Looks the name up relative to the open folder and does not follow links, so a link back to
      // a parent cannot make the walk loop. An entry that vanished since it was listed is skipped.
      if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode)) continue;
      if (S_ISDIR(st.st_mode)) {
        ++totals.folders;
        stack.push_back(folder / entry->d_name);
      } else {
        ++totals.files;
        totals.bytes += static_cast<uint64_t>(st.st_size);
      }
    }
  }
  return false;
}

std::optional<uint64_t> pdf_page_count(const fs::path& pdf) {
  auto codecs = file_codecs();
  if (!codecs) return std::nullopt;
  auto stream = open_regular_stream(pdf);
  if (!stream) return std::nullopt;
  return (*codecs)->pdf_page_count(*stream, path_text(pdf));
}

std::optional<int64_t> unix_millis(int64_t seconds, int64_t nanoseconds) {
  if (seconds < 0) return std::nullopt;
  // For 1 s and 999,999,999 ns this is 1000 + 999 = 1999; the rest of the last millisecond is cut
  // off, not rounded.
  return seconds * 1000 + nanoseconds / 1'000'000;
}

namespace {

constexpr uint64_t kLargestPdfRead = 60ull * 1024 * 1024;

// Lower-cases by Unicode rules, so that "JPG" matches the lower-case lists in `extra_for`.
std::string unicode_lower(const std::string& text) {
  std::string out;
  icu::UnicodeString::fromUTF8(text).toLower().toUTF8String(out);
  return out;
}

std::optional<std::pair<int, int>> image_size(const fs::path& path) {
  auto codecs = file_codecs();
  if (!codecs) return std::nullopt;
  return (*codecs)->image_size(path);
}

// The extension alone decides what is tried. Null covers a kind with no extra facts, a file that
// could not be read as its extension claims, and a PDF above the size limit, which is not opened
// at all.
ordered_json extra_for(const fs::path& path, const std::string& ext, uint64_t size) {
  static constexpr std::string_view kImages[] = {"png", "jpg", "jpeg", "webp", "bmp", "gif", "tif", "tiff", "ico"};
  if (std::find(std::begin(kImages), std::end(kImages), ext) != std::end(kImages)) {
    auto dims = image_size(path);
    if (!dims) return nullptr;
    FileMessage m = new_file_message("fileExtra.dimensions");
    m = add_letter_var(std::move(m), 'w', static_cast<uint32_t>(dims->first));
    m = add_letter_var(std::move(m), 'h', static_cast<uint32_t>(dims->second));
    return to_json(m);
  }
  if (ext == "pdf" && size <= kLargestPdfRead) {
    auto pages = pdf_page_count(path);
    if (!pages) return nullptr;
    return to_json(add_count_var(new_file_message("fileExtra.pages"), *pages));
  }
  return nullptr;
}

ordered_json time_json(const struct timespec& t) {
  auto ms = unix_millis(t.tv_sec, t.tv_nsec);
  return ms ? ordered_json(*ms) : ordered_json(nullptr);
}

}  // namespace

FileResult<ordered_json> file_properties(const std::vector<std::string>& paths, uint64_t ceiling) {
  if (paths.empty()) return file_error("fileErr.noFiles");
  FolderTotals totals;
  bool approx = false;
  std::vector<fs::path> parents;
  ordered_json one;
  for (const auto& text : paths) {
    fs::path path(text);
    struct statx sx {};
    // The flags are 0, so a link named by the caller is described by its target, unlike links met
    // inside a walk. A link whose target is gone is reported as not found.
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0)
      return std::unexpected(add_message_var(new_file_message("fileErr.notFound"), "name", file_name_text(path)));
    fs::path parent = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // Parents are compared as written paths. The location is filled in only when a single one
    // remains.
    if (std::find(parents.begin(), parents.end(), parent) == parents.end()) parents.push_back(parent);
    bool is_dir = S_ISDIR(sx.stx_mode);
    // Among several items each one counts itself: a folder adds 1 to the folders plus its
    // contents. A lone item does not, so a single file reports 0 files and a single folder only
    // what it holds.
    if (paths.size() > 1) {
      if (is_dir) {
        ++totals.folders;
        // The walk must stay on the left of `||`: the other way round, folders after the first
        // capped one would not be walked.
        approx = walk_folder_totals(path, totals, ceiling) || approx;
      } else {
        ++totals.files;
        totals.bytes += sx.stx_size;
      }
      continue;
    }
    if (is_dir) approx = walk_folder_totals(path, totals, ceiling);
    else totals.bytes += sx.stx_size;
    std::string name = file_name_text(path);
    std::string ext;
    if (!is_dir) {
      auto parts = split_file_name(name);
      if (parts.extension) ext = unicode_lower(*parts.extension);
    }
    auto when = [](const struct statx_timestamp& t) { return time_json({t.tv_sec, t.tv_nsec}); };
    // A path without a last name shows the whole path instead. The creation time is used only when
    // the returned mask has its bit, since not every file system records it.
    one = {{"name", name.empty() ? path_text(path) : name},
           {"isDir", is_dir},
           {"ext", ext},
           {"createdMs", (sx.stx_mask & STATX_BTIME) ? when(sx.stx_btime) : ordered_json(nullptr)},
           {"modifiedMs", when(sx.stx_mtime)},
           {"accessedMs", when(sx.stx_atime)},
           // Linux has no attributes: a file we may not write reads as
           // read-only, a dot name as hidden.
           {"readOnly", ::access(path.c_str(), W_OK) != 0},
           {"hidden", name.starts_with(".") && name != "." && name != ".."},
           {"extra", is_dir ? ordered_json(nullptr) : extra_for(path, ext, sx.stx_size)}};
  }
  bool single = paths.size() == 1;
  // `one` is still null when there are several paths, so it is read only for a single item.
  auto pick = [&](const char* key, ordered_json fallback) { return single ? one[key] : fallback; };
  return ordered_json{{"count", paths.size()},
                      {"name", pick("name", "")},
                      {"location", parents.size() == 1 ? path_text(parents.front()) : ""},
                      {"isDir", pick("isDir", false)},
                      {"ext", pick("ext", "")},
                      {"size", totals.bytes},
                      {"files", totals.files},
                      {"folders", totals.folders},
                      {"approx", approx},
                      {"createdMs", pick("createdMs", nullptr)},
                      {"modifiedMs", pick("modifiedMs", nullptr)},
                      {"accessedMs", pick("accessedMs", nullptr)},
                      {"readOnly", pick("readOnly", false)},
                      {"hidden", pick("hidden", false)},
                      {"extra", pick("extra", nullptr)}};
}

}  // namespace tarnel::files
