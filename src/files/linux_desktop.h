#pragma once
// The Linux desktop's facilities: the clipboard through the shell (GTK, with
// the targets file managers read), the freedesktop Trash, the file manager
// over D-Bus (org.freedesktop.FileManager1.ShowItems, through the shell) or
// else the folder opened, and a terminal ($TERMINAL, else
// x-terminal-emulator) started in the folder.
#include <memory>

#include "common/process_runner.h"
#include "files/desktop_actions.h"
#include "files/tool_lookup.h"
#include "files/xdg_trash.h"
#include "shell/shell.h"

namespace tarnel::files {

class LinuxDesktop : public DesktopActions {
 public:
  LinuxDesktop(shell::App& app, std::shared_ptr<ProcessRunner> programs, TrashPlaces trash, EnvLookup env);

  FileStatus put_files_on_clipboard(const std::vector<std::string>& paths, ClipboardMode mode) override;
  FileStatus put_paths_on_clipboard(const std::vector<std::string>& paths) override;
  FileStatus trash(const std::vector<std::string>& paths) override;
  FileStatus reveal(const std::string& path) override;
  FileStatus open_terminal(const std::filesystem::path& folder) override;

 private:
  shell::App& app_;
  std::shared_ptr<ProcessRunner> programs_;
  TrashPlaces trash_;
  EnvLookup env_;
};

}  // namespace tarnel::files
