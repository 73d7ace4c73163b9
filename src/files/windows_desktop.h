#pragma once
// The Windows desktop's facilities, as the Windows build runs them: three
// PowerShell scripts (paths handed over in TARNEL_PATHS, never on a command
// line), Explorer for reveal, Windows Terminal or cmd for a terminal. Here
// the scripts are fixed texts and the commands are built and tested against
// a fake runner.
#include <memory>
#include <string_view>

#include "common/process_runner.h"
#include "files/desktop_actions.h"

namespace tarnel::files {

// Each begins by making every error stop the script with a non-zero exit.
extern const std::string_view kClipboardFilesScript;  // TARNEL_MODE "copy" or "cut"
extern const std::string_view kClipboardPathsScript;
extern const std::string_view kRecycleScript;

class WindowsDesktop : public DesktopActions {
 public:
  explicit WindowsDesktop(std::shared_ptr<ProcessRunner> programs);

  FileStatus put_files_on_clipboard(const std::vector<std::string>& paths, ClipboardMode mode) override;
  FileStatus put_paths_on_clipboard(const std::vector<std::string>& paths) override;
  FileStatus trash(const std::vector<std::string>& paths) override;
  FileStatus reveal(const std::string& path) override;
  FileStatus open_terminal(const std::filesystem::path& folder) override;

 private:
  std::shared_ptr<ProcessRunner> programs_;
};

}  // namespace tarnel::files
