/*
 * Turns start with the session on and off by writing and removing one desktop entry file. No state
 * is kept in memory: is_enabled() reads the file each time, so a change made by the desktop's own
 * settings is seen. enable() writes what autostart_entry() builds, and autostart_entry_active()
 * judges the text read back.
 */
#include "shell/gtk/xdg_autostart.h"

#include <sstream>

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "common/read_file.h"

namespace tarnel::shell::gtk {

std::string desktop_exec_value(const std::string& path) {
  // Quoting rules of Exec, then the general string escape of the file
  // (a backslash is written twice); '%' starts a field code.
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  // The second pass also doubles the backslashes that the first one added: a dollar sign ends up
  // behind two of them, and one backslash in the path becomes four.
  for (char c : quoted) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '%')
      out += "%%";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out;
}

std::string autostart_entry(const std::string& name, const std::string& exec_path) {
  std::string clean_name;
  // A line break in the name would end the Name line, and the rest would be read as further lines
  // of the entry.
  for (char c : name) clean_name += (c == '\n' || c == '\r') ? ' ' : c;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Version=1.0\n"
         "Name=" + clean_name + "\n"
         "Exec=" + desktop_exec_value(exec_path) + "\n"
         "Terminal=false\n"
         "X-GNOME-Autostart-enabled=true\n";
}

bool autostart_entry_active(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  bool in_main = false;
  while (std::getline(in, line)) {
    // getline() removes only the line feed, so with CRLF endings the group header would not match
    // below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) {
      in_main = line == "[Desktop Entry]";
      continue;
    }
    if (!in_main) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    auto key = line.substr(0, eq);
    auto value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    while (!value.empty() && value.front() == ' ') value.erase(0, 1);
    // One of these two is enough to switch the entry off; an entry with neither counts as active.
    if (key == "Hidden" && value == "true") return false;
    if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
  }
  return true;
}

XdgAutostart::XdgAutostart(std::filesystem::path config_home, std::string identifier, std::string name,
                           std::filesystem::path executable)
    : entry_(config_home / "autostart" / (identifier + ".desktop")),
      name_(std::move(name)),
      executable_(std::move(executable)) {}

Result<bool> XdgAutostart::is_enabled() {
  // Never waits: something other than a file in the entry's place is an error.
  auto text = read_whole_file(entry_);
  if (!text) {
    // Only a missing file means disabled; other read errors are passed on.
    if (text.error() == std::errc::no_such_file_or_directory) return false;
    return fail(os_error_text(text.error()));
  }
  return autostart_entry_active(*text);
}

Status XdgAutostart::enable() {
  std::error_code ec;
  std::filesystem::create_directories(entry_.parent_path(), ec);
  if (ec) return fail(os_error_text(ec));
  // Replaces the whole text, so a Hidden line added since the last write is gone as well.
  return write_file_atomic(entry_, autostart_entry(name_, executable_.string()));
}

Status XdgAutostart::disable() {
  std::error_code ec;
  std::filesystem::remove(entry_, ec);  // a missing entry counts as removed
  if (ec) return fail(os_error_text(ec));
  return ok();
}

}  // namespace tarnel::shell::gtk
