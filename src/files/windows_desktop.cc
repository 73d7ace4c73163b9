/*
 * Carries out desktop actions on Windows by starting other programs. Clipboard and recycle actions
 * run a fixed PowerShell script through run_powershell_file_action; the scripts read their paths
 * from TARNEL_PATHS, one per line, so no path becomes part of the script text. Reveal and terminal
 * start a program detached and report only whether it started, not what it did afterwards.
 */
#include "files/windows_desktop.h"

#include "files/hidden_runs.h"

namespace tarnel::files {

// The drop effect is a four-byte little-endian number, 2 for a cut and 1 for a copy; any mode
// other than 'cut' copies. The final $true keeps the data on the clipboard after PowerShell exits.
const std::string_view kClipboardFilesScript =
    "$ErrorActionPreference = 'Stop'\n"
    "Add-Type -AssemblyName System.Windows.Forms\n"
    "$paths = $env:TARNEL_PATHS -split [char]10 | Where-Object { $_ -ne '' }\n"
    "$list = New-Object System.Collections.Specialized.StringCollection\n"
    "foreach ($p in $paths) { [void]$list.Add($p) }\n"
    "$data = New-Object System.Windows.Forms.DataObject\n"
    "$data.SetFileDropList($list)\n"
    "$effect = if ($env:TARNEL_MODE -eq 'cut') { 2 } else { 1 }\n"
    "$stream = New-Object System.IO.MemoryStream(,[byte[]]@($effect, 0, 0, 0))\n"
    "$data.SetData('Preferred DropEffect', $stream)\n"
    "[System.Windows.Forms.Clipboard]::SetDataObject($data, $true)\n";

const std::string_view kClipboardPathsScript =
    "$ErrorActionPreference = 'Stop'\n"
    "Set-Clipboard -Value (($env:TARNEL_PATHS -split [char]10) -join [Environment]::NewLine)\n";

// Folders and files need different calls, so each path is tested first. 'Stop' ends the script at
// the first failure: paths already recycled stay recycled and later ones are not tried.
const std::string_view kRecycleScript =
    "$ErrorActionPreference = 'Stop'\n"
    "Add-Type -AssemblyName Microsoft.VisualBasic\n"
    "foreach ($p in ($env:TARNEL_PATHS -split [char]10)) {\n"
    "  if ($p -eq '') { continue }\n"
    "  if (Test-Path -LiteralPath $p -PathType Container) {\n"
    "    [Microsoft.VisualBasic.FileIO.FileSystem]::DeleteDirectory($p, 'OnlyErrorDialogs', 'SendToRecycleBin')\n"
    "  } else {\n"
    "    [Microsoft.VisualBasic.FileIO.FileSystem]::DeleteFile($p, 'OnlyErrorDialogs', 'SendToRecycleBin')\n"
    "  }\n"
    "}\n";

WindowsDesktop::WindowsDesktop(std::shared_ptr<ProcessRunner> programs) : programs_(std::move(programs)) {}

FileStatus WindowsDesktop::put_files_on_clipboard(const std::vector<std::string>& paths, ClipboardMode mode) {
  // The mode strings must match the script, which compares TARNEL_MODE with 'cut'.
  return run_powershell_file_action(*programs_, kClipboardFilesScript, paths,
                                    std::pair<std::string, std::string>{"TARNEL_MODE", mode == ClipboardMode::Cut ? "cut" : "copy"});
}

FileStatus WindowsDesktop::put_paths_on_clipboard(const std::vector<std::string>& paths) {
  return run_powershell_file_action(*programs_, kClipboardPathsScript, paths);
}

FileStatus WindowsDesktop::trash(const std::vector<std::string>& paths) {
  return run_powershell_file_action(*programs_, kRecycleScript, paths);
}

FileStatus WindowsDesktop::reveal(const std::string& path) {
  ProcessCommand command;
  command.program = "explorer.exe";
  // Explorer reads "/select,<path>" whole; the page's paths hold no quote
  // (Windows names cannot).
  command.raw_argument = "/select,\"" + path + "\"";
  if (auto st = programs_->start_detached(command); !st) return detail_error(st.error());
  return {};
}

// Tries Windows Terminal first; its failure to start is not reported but leads to the plain
// console, and only a failure of that reaches the caller.
FileStatus WindowsDesktop::open_terminal(const std::filesystem::path& folder) {
  ProcessCommand wt;
  wt.program = "wt.exe";
  wt.args = {"-d", path_argument(folder)};
  if (programs_->start_detached(wt)) return {};
  // The hidden cmd opens a console window of its own in the folder and ends.
  ProcessCommand cmd;
  cmd.program = "cmd.exe";
  cmd.args = {"/c", "start", "cmd.exe"};
  // The folder is passed as the working directory, which the new console inherits, so it never has
  // to be quoted for cmd.
  cmd.cwd = folder;
  if (auto st = programs_->start_detached(cmd); !st) return detail_error(st.error());
  return {};
}

}  // namespace tarnel::files
