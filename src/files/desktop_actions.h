#pragma once
// The desktop facilities the short file actions use: the clipboard, the
// recycle bin, the file manager and a terminal. Two implementations: the
// Linux desktop's (linux_desktop.h) and the Windows one's, whose PowerShell
// scripts and program lines are fixed texts (windows_desktop.h).
//
// Called on blocking workers; implementations are safe for concurrent use.
#include <filesystem>
#include <string>
#include <vector>

#include "files/file_message.h"

namespace tarnel::files {

enum class ClipboardMode { Copy, Cut };

class DesktopActions {
 public:
  virtual ~DesktopActions() = default;
  // The items as a file list that file managers paste (moving them for a cut).
  virtual FileStatus put_files_on_clipboard(const std::vector<std::string>& paths, ClipboardMode mode) = 0;
  // The paths as text, one a line.
  virtual FileStatus put_paths_on_clipboard(const std::vector<std::string>& paths) = 0;
  // Into the recycle bin, in order; the first failure ends it. Never deletes.
  virtual FileStatus trash(const std::vector<std::string>& paths) = 0;
  // The item shown selected in the file manager.
  virtual FileStatus reveal(const std::string& path) = 0;
  // A terminal window in `folder`.
  virtual FileStatus open_terminal(const std::filesystem::path& folder) = 0;
};

// Where a terminal opens for a selected path: the path when it is a folder,
// else its parent ("." when it has none).
std::filesystem::path terminal_folder(const std::string& path);

}  // namespace tarnel::files
