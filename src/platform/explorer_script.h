#pragma once
// The PowerShell script that reads the folder of one File Explorer window
// through the Shell's automation objects: the window's handle arrives in
// CV_HWND as a signed decimal, the folder leaves on standard output (nothing
// for a view without a folder); errors of single windows are swallowed.
// A fixed text, so the simulated Windows can know it.
#include <string_view>

namespace tarnel::platform::scripts {

inline constexpr std::string_view kExplorerFolder =
    "$h = [int64]$env:CV_HWND\n"
    "$shell = New-Object -ComObject Shell.Application\n"
    "foreach ($w in $shell.Windows()) {\n"
    "  try {\n"
    "    if ([int64]$w.HWND -eq $h) {\n"
    "      $p = $w.Document.Folder.Self.Path\n"
    "      if ($p) { Write-Output $p; break }\n"
    "    }\n"
    "  } catch { }\n"
    "}\n";

}  // namespace tarnel::platform::scripts
