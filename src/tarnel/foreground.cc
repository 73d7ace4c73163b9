/*
 * Turns the foreground window into a yes or no by going from window to process id to executable
 * name, and acts only when that answer changes. `foreground_step` keeps the last answer in the
 * watcher; its caller passes a change on to `apply_foreground_change`.
 */
#include "tarnel/foreground.h"

#include "common/utf16.h"

namespace tarnel {

std::string exe_name_utf8(const std::u16string& exe) {
  std::u16string_view name(exe.data(), std::min<size_t>(exe.size(), 260));
  return utf16_to_utf8(name.substr(0, name.find(u'\0')));
}

bool is_watched_executable(const std::string& name, std::string_view suffix) {
  std::string watched = std::string(kWatchedProgram) + std::string(suffix);
  // Equal lengths keep `watched[i]` in range below. Only `name` is folded, so the program and
  // suffix must be lower case.
  if (name.size() != watched.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != watched[i]) return false;
  }
  return true;
}

bool foreground_is_watched(platform::Platform& p) {
  platform::Hwnd fg = p.windows->foreground_window();
  if (fg == 0) return false;
  uint32_t pid = p.windows->window_process_id(fg);
  if (pid == 0) return false;
  auto entry = p.processes->entry(pid);
  if (!entry || !*entry) return false;
  return is_watched_executable(exe_name_utf8((*entry)->exe_file), p.processes->executable_suffix());
}

std::optional<bool> foreground_step(platform::Platform& p, ForegroundWatcher& w) {
  bool matched = foreground_is_watched(p);
  if (matched == w.previous) return std::nullopt;
  // Stored before the caller acts, so a change is reported once even if hiding or showing then
  // fails.
  w.previous = matched;
  return matched;
}

void apply_foreground_change(shell::App& app, TarnelState& state, bool matched, bool enabled) {
  // The flag is set before the notify, so a thread it wakes finds the new value. Both happen even
  // without a `main` window.
  state.TARNEL_PAUSED.store(matched);
  state.REST_WAKE.notify();
  auto main = app.window("main");
  if (!main) return;
  if (matched) {
    (void)main->hide();
  } else if (enabled) {
    (void)main->show();
    (void)main->set_always_on_top(true);
  }
}

}  // namespace tarnel
