#pragma once
// `file_explorer_folder`: the folder shown in the File Explorer window
// highest in the window stack, for the page's paste-here. The window comes
// from the window manager; its folder from the Shell's automation objects,
// read by a PowerShell script.
#include <optional>
#include <string>
#include <string_view>

#include "common/process_runner.h"
#include "common/result.h"
#include "platform/window_manager.h"

namespace tarnel::files {

// Prints the folder of the Shell window whose HWND is $env:CV_HWND.
extern const std::string_view kExplorerFolderScript;

// The first visible, not minimised top-level window of class
// "CabinetWClass"; none when there is no such window.
std::optional<platform::Hwnd> find_explorer_window(platform::WindowManager& windows);

// The folder, or none (no Explorer window, a view without a folder, a path
// that is gone); an error text only when PowerShell fails.
Result<std::optional<std::string>> file_explorer_folder(platform::WindowManager& windows, ProcessRunner& programs);

}  // namespace tarnel::files
