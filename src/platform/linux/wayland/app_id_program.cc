/*
 * Turns a Wayland app id into a program name by way of desktop entries. program_of_app_id tries
 * the folders in the order given; an entry's text passes from read_entry to entry_exec to
 * program_of_exec, and an empty string from these steps sends the search on to the next folder.
 * When no folder yields a program, the app id itself is returned. Nothing is cached, so each
 * lookup reads the files again.
 */
#include "platform/linux/wayland/app_id_program.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace tarnel::platform::linux_desktop {

namespace {

// The words of an Exec value: separated by spaces, a double-quoted word with
// its backslash escapes taken as written.
std::vector<std::string> exec_words(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      // A backslash that ends the value has nothing to escape and is kept.
      if (c == '\\' && i + 1 < exec.size()) word += exec[++i];
      else if (c == '"') quoted = false;
      else word += c;
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      // Set before the quote is looked at, so "" gives an empty word, and quotes may sit inside a
      // word: a"b c"d is the one word ab cd.
      in_word = true;
      if (c == '"') quoted = true;
      else word += c;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::string file_name(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A regular file's first kMaxDesktopEntryBytes; empty when it cannot be read.
std::string read_entry(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO of that name. The type is then checked on the
  // descriptor, so the file checked is the file read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  std::string text;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    text.resize(kMaxDesktopEntryBytes);
    size_t got = 0;
    ssize_t n;
    while (got < text.size() && (n = ::read(fd, text.data() + got, text.size() - got)) > 0) got += size_t(n);
    text.resize(got);
  }
  ::close(fd);
  return text;
}

// The Exec key of the [Desktop Entry] group; empty when there is none.
std::string entry_exec(std::string_view text) {
  bool in_entry = false;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.starts_with('[')) {
      // Any other group header ends the entry, so the Exec of an action is not taken.
      in_entry = line.starts_with("[Desktop Entry]");
      continue;
    }
    if (!in_entry || !line.starts_with("Exec")) continue;
    auto rest = line.substr(4);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    if (!rest.starts_with('=')) continue;  // Exec[xx] or another key
    rest.remove_prefix(1);
    while (rest.starts_with(' ')) rest.remove_prefix(1);
    return std::string(rest);
  }
  return {};
}

}  // namespace

std::string program_of_exec(std::string_view exec) {
  auto words = exec_words(exec);
  size_t i = 0;
  if (i < words.size() && file_name(words[i]) == "env") {
    // For "env LANG=C vlc" the loop steps over LANG=C and stops at vlc; for "env A=1" it runs out
    // of words and the result is empty.
    ++i;
    while (i < words.size() && (words[i].starts_with('-') || words[i].find('=') != std::string::npos)) ++i;
  }
  if (i >= words.size()) return {};
  std::string program = file_name(words[i]);
  if (program == "flatpak")
    for (size_t k = i + 1; k < words.size(); ++k)
      if (words[k].starts_with("--command=")) return file_name(words[k].substr(10));
  return program;
}

std::string program_of_app_id(const std::string& app_id, const std::vector<std::string>& data_folders) {
  // Only a plain file name is looked up: never a path an app id could spell.
  bool plain = !app_id.empty() && app_id.size() <= 255 && app_id[0] != '.' &&
               app_id.find('/') == std::string::npos && app_id.find('\0') == std::string::npos;
  if (plain)
    for (const auto& folder : data_folders) {
      std::string text = read_entry(folder + "/applications/" + app_id + ".desktop");
      if (text.empty()) continue;
      // An entry that names no program does not end the search: a later folder may have one that
      // does.
      if (auto program = program_of_exec(entry_exec(text)); !program.empty()) return program;
    }
  return app_id;
}

std::vector<std::string> xdg_data_folders() {
  std::vector<std::string> folders;
  const char* home_data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_DATA_HOME counts as unset, so HOME decides; with neither absolute, no home
  // folder is listed.
  if (home_data && *home_data == '/') folders.emplace_back(home_data);
  else if (home && *home == '/') folders.push_back(std::string(home) + "/.local/share");
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  while (!list.empty()) {
    auto colon = list.find(':');
    std::string_view dir = list.substr(0, colon);
    // Empty and relative items are dropped: "/a::b:/c" gives /a and /c.
    if (dir.starts_with('/')) folders.emplace_back(dir);
    list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
  }
  return folders;
}

}  // namespace tarnel::platform::linux_desktop
