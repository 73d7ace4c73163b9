/*
 * Renames one item or a numbered batch. The typed name is checked first, then a full plan of
 * source and target paths is made and tested against the disk, and only then is anything renamed,
 * so most refusals leave the files untouched. The steps run in order through the `rename` function
 * passed in; when one fails, those already done are taken back.
 */
#include "files/rename.h"

#include <sys/stat.h>

#include <array>
#include <unistd.h>

#include <cerrno>
#include <cwctype>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/utf16.h"
#include "files/output_names.h"

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

// The characters trimmed from both ends of a typed name. Zero-width characters such as U+200B are
// not among them.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Joins surrogate pairs into single code points: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 =
// U+1F600. A surrogate without its partner passes through as it is.
std::u32string to_u32(std::string_view utf8) {
  std::u16string u16 = utf8_to_utf16(utf8);
  std::u32string out;
  for (size_t i = 0; i < u16.size(); ++i) {
    char32_t c = u16[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u16.size() && u16[i + 1] >= 0xDC00 && u16[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u16[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

// The reverse of `to_u32`: U+1F600 less 0x10000 is 0xF600, whose upper bits give D83D and lower
// ten bits DE00.
std::string to_utf8(std::u32string_view text) {
  std::u16string u16;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      c -= 0x10000;
      u16.push_back(char16_t(0xD800 + (c >> 10)));
      u16.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      u16.push_back(char16_t(c));
    }
  }
  return utf16_to_utf8(u16);
}

// ASCII is what the reserved names need; other letters keep their case
// (none of them can make a reserved name).
std::string upper_ascii(std::string s) {
  for (auto& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

// Compares device and inode, not names. False when either path cannot be looked up, so a free
// target never counts as the same file.
bool same_file(const fs::path& a, const fs::path& b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

std::string lower_text(std::string_view s) {
  std::u32string t = to_u32(s);
  for (auto& c : t) {
    // Maps one character to one character. Beyond ASCII the result depends on the process's C
    // locale.
    if (c < 0x80) c = char32_t(std::tolower(int(c)));
    else c = char32_t(std::towlower(wint_t(c)));
  }
  return to_utf8(t);
}

}  // namespace

FileResult<std::string> check_new_name(std::string_view typed) {
  std::u32string text = to_u32(typed);
  size_t b = 0, e = text.size();
  while (b < e && is_unicode_space(text[b])) ++b;
  while (e > b && is_unicode_space(text[e - 1])) --e;
  std::u32string name = text.substr(b, e - b);
  if (name.empty()) return file_error("fileErr.nameEmpty");
  for (char32_t c : name)
    if (c < 0x20 || std::u32string_view(U"\"*/:<>?\\|").find(c) != std::u32string_view::npos)
      return file_error("fileErr.nameChars");
  // Checked after trimming, so "a. " is refused as well. This also stops "." and "..", which would
  // otherwise act as path parts in `plan_renames`.
  if (name.back() == U'.') return file_error("fileErr.nameDot");
  std::string utf8 = to_utf8(name);
  // Only the part before the first dot matters, in any case: "con.tar.gz" gives "CON" and is
  // refused, while "console" passes.
  std::string head = upper_ascii(utf8.substr(0, utf8.find('.')));
  static constexpr std::array<std::string_view, 22> kReserved = {
      "CON",  "PRN",  "AUX",  "NUL",  "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7",
      "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9"};
  for (auto r : kReserved)
    if (head == r) return std::unexpected(add_message_var(new_file_message("fileErr.nameReserved"), "name", head));
  return utf8;
}

FileResult<std::vector<RenameStep>> plan_renames(const std::vector<std::string>& paths, const std::string& name) {
  std::vector<RenameStep> plan;
  for (size_t i = 0; i < paths.size(); ++i) {
    fs::path from = paths[i];
    struct stat st {};
    if (::stat(from.c_str(), &st) != 0)
      return std::unexpected(add_message_var(new_file_message("fileErr.notFound"), "name", file_name_text(from)));
    std::string new_name = name;
    // A single item takes the name exactly as typed, extension included. In a batch, "trip" turns
    // a.jpg and a folder b into "trip (1).jpg" and "trip (2)": the number is the place in the
    // selection, which keeps targets in one folder apart.
    if (paths.size() > 1) {
      auto ext = split_file_name(file_name_text(from)).extension;
      new_name = S_ISDIR(st.st_mode) || !ext ? fmt::format("{} ({})", name, i + 1)
                                             : fmt::format("{} ({}).{}", name, i + 1, *ext);
    }
    fs::path parent = from.parent_path();
    fs::path to = (parent.empty() ? fs::path(".") : parent) / new_name;
    // An item that already has its new name is no conflict. The test sees the disk as it is before
    // the batch starts, so a target still held by another selected item is refused too.
    if (to != from && !nothing_at(to)) {
      // Only the item itself under another case may stand at its target: on
      // a case-sensitive file system A.txt beside a.txt is another file.
      bool case_only = from.has_parent_path() && from.parent_path() == to.parent_path() &&
                       lower_text(file_name_text(from)) == lower_text(file_name_text(to)) && same_file(from, to);
      if (!case_only)
        return std::unexpected(add_message_var(new_file_message("fileErr.exists"), "name", file_name_text(to)));
    }
    plan.push_back({from, to});
  }
  return plan;
}

std::error_code rename_item(const fs::path& from, const fs::path& to) {
  if (same_file(from, to)) {
    // A case-only rename on a file system that ignores case: the target
    // "exists" as the item itself, so it goes through a fresh name.
    fs::path step = from.parent_path() / fmt::format(".{}.rename-{}", file_name_text(from), ::getpid());
    // The fresh name is in the same folder, so both moves stay on one file system. If the second
    // move fails, the item is put back under its old name and the error of that second move is
    // returned.
    if (auto ec = rename_no_replace(from, step)) return ec;
    if (auto ec = rename_no_replace(step, to)) {
      rename_no_replace(step, from);
      return ec;
    }
    return {};
  }
  return rename_no_replace(from, to);
}

nlohmann::ordered_json to_json(const RenameResult& result) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["message"] = to_json(result.message);
  nlohmann::ordered_json paths = nlohmann::ordered_json::array();
  for (const auto& p : result.paths) paths.push_back(path_text(p));
  out["paths"] = std::move(paths);
  return out;
}

FileResult<RenameResult> file_rename(const std::vector<std::string>& paths, std::string_view new_name,
                                     const RenameFn& rename) {
  if (paths.empty()) return file_error("fileErr.noFiles");
  auto name = check_new_name(new_name);
  if (!name) return std::unexpected(name.error());
  auto plan = plan_renames(paths, *name);
  if (!plan) return std::unexpected(plan.error());
  // Points into `plan`, which must not change while these pointers are in use.
  std::vector<const RenameStep*> done;
  for (const auto& step : *plan) {
    if (step.to == step.from) continue;
    if (auto ec = rename(step.from, step.to)) {
      // Undone from the newest step to the oldest, so names are given back in the reverse of the
      // order they were taken. The error reported is that of the step that failed.
      for (auto it = done.rbegin(); it != done.rend(); ++it) rename((*it)->to, (*it)->from);
      return with_file_error(step.from, ec);
    }
    done.push_back(&step);
  }
  RenameResult result;
  // One path per given item, in the given order, including items that kept their name.
  for (const auto& step : *plan) result.paths.push_back(step.to);
  // The batch message counts all the given items, even those already named correctly.
  if (paths.size() > 1) {
    result.message = add_count_var(new_file_message("fileOk.renamedMany"), paths.size());
  } else if (plan->front().to == plan->front().from) {
    result.message = new_file_message("fileOk.renameSame");
  } else {
    result.message = add_message_var(new_file_message("fileOk.renamed"), "name", file_name_text(plan->front().to));
  }
  return result;
}

}  // namespace tarnel::files
