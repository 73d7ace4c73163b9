/*
 * Carries out the desktop actions through the shell's app object, the Trash code and a process
 * runner, turning shell and launch errors into a FileStatus. Revealing a file and opening a
 * terminal each have a second way to succeed, and report an error only when that fails too.
 */
#include "files/linux_desktop.h"

#include <sys/stat.h>

#include "files/hidden_runs.h"

namespace tarnel::files {

namespace fs = std::filesystem;

// A folder stands for itself; a file or a missing path gives its parent. A bare name such as
// "a.txt" has an empty parent, so it becomes ".".
fs::path terminal_folder(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return path;
  fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

LinuxDesktop::LinuxDesktop(shell::App& app, std::shared_ptr<ProcessRunner> programs, TrashPlaces trash,
                           EnvLookup env)
    : app_(app), programs_(std::move(programs)), trash_(std::move(trash)), env_(std::move(env)) {}

FileStatus LinuxDesktop::put_files_on_clipboard(const std::vector<std::string>& paths, ClipboardMode mode) {
  std::vector<fs::path> items;
  for (const auto& p : paths) {
    std::error_code ec;
    // File managers want absolute file URIs.
    fs::path abs = fs::absolute(p, ec);
    // If the path cannot be made absolute it is passed on as given, so one bad item does not stop
    // the rest.
    items.push_back(ec ? fs::path(p) : abs);
  }
  auto kind = mode == ClipboardMode::Cut ? shell::App::ClipboardFiles::Cut : shell::App::ClipboardFiles::Copy;
  if (auto st = app_.set_clipboard_files(items, kind); !st) return detail_error(st.error());
  return {};
}

FileStatus LinuxDesktop::put_paths_on_clipboard(const std::vector<std::string>& paths) {
  if (auto st = app_.set_clipboard_text(joined_paths(paths)); !st) return detail_error(st.error());
  return {};
}

FileStatus LinuxDesktop::trash(const std::vector<std::string>& paths) {
  std::vector<fs::path> items(paths.begin(), paths.end());
  return trash_items(items, trash_);
}

FileStatus LinuxDesktop::reveal(const std::string& path) {
  std::error_code ec;
  fs::path abs = fs::absolute(path, ec);
  if (ec) abs = path;
  // A failure here is not reported, because opening the folder is still to be tried.
  if (app_.show_items_in_file_manager({abs})) return {};
  // No file manager on the bus: the folder opens in the default handler.
  if (auto st = app_.open_path(terminal_folder(abs.native())); !st) return detail_error(st.error());
  return {};
}

FileStatus LinuxDesktop::open_terminal(const fs::path& folder) {
  ProcessCommand command;
  // The folder goes as the working folder, never as an argument a terminal
  // could read as an option.
  command.cwd = folder;
  std::string last_error;
  // $TERMINAL goes first. Its whole value is taken as the program's name, with no arguments split
  // off, and an empty value is treated like an unset one.
  for (std::string program : {env_("TERMINAL").value_or(""), std::string("x-terminal-emulator")}) {
    if (program.empty()) continue;
    command.program = program;
    auto st = programs_->start_detached(command);
    if (st) return {};
    // Each failure overwrites the one before, so the caller sees the error of x-terminal-emulator,
    // which is always the last one tried.
    last_error = st.error();
  }
  return detail_error(last_error);
}

}  // namespace tarnel::files
