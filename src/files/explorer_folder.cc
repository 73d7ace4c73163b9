/*
 * Finds the topmost File Explorer window and has PowerShell name the folder it shows. The handle
 * goes in as decimal text, and the first line printed comes back trimmed. It counts only if it is
 * a folder here; otherwise the answer is none.
 */
#include "files/explorer_folder.h"

#include <sys/stat.h>

#include "files/hidden_runs.h"
#include "platform/explorer_script.h"

namespace tarnel::files {

const std::string_view kExplorerFolderScript = platform::scripts::kExplorerFolder;

std::optional<platform::Hwnd> find_explorer_window(platform::WindowManager& windows) {
  // The first match is returned, so the result rests on the order in which enum_windows lists the
  // windows.
  for (platform::Hwnd hwnd : windows.enum_windows()) {
    if (!windows.is_window_visible(hwnd) || windows.is_iconic(hwnd)) continue;
    auto cls = windows.class_name(hwnd);
    if (cls && *cls == "CabinetWClass") return hwnd;
  }
  return std::nullopt;
}

Result<std::optional<std::string>> file_explorer_folder(platform::WindowManager& windows, ProcessRunner& programs) {
  auto hwnd = find_explorer_window(windows);
  if (!hwnd) return std::optional<std::string>();
  auto out = run_powershell_convert(programs, kExplorerFolderScript,
                                    {{"CV_HWND", std::to_string(static_cast<int64_t>(*hwnd))}});
  if (!out) return fail(out.error());
  // Without a line break find() gives npos and the whole text is kept.
  std::string line = out->substr(0, out->find('\n'));
  if (!line.empty() && line.back() == '\r') line.pop_back();
  auto b = line.find_first_not_of(" \t");
  line = b == std::string::npos ? "" : line.substr(b, line.find_last_not_of(" \t") - b + 1);
  struct stat st {};
  // A folder, not a link to one.
  if (line.empty() || ::lstat(line.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::optional<std::string>();
  return std::optional<std::string>(line);
}

}  // namespace tarnel::files
