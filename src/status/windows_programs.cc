/*
 * Builds full paths below the Windows folder, each helper extending the one before, and uses them
 * to start cmd detached on an address.
 */
#include "status/windows_programs.h"

#include <cstdlib>

namespace tarnel::status {

std::string system_root() {
  const char* root = std::getenv("SystemRoot");
  return root && *root ? std::string(root) : std::string("C:\\Windows");
}

std::string system_folder() {
  std::string root = system_root();
  // A root such as "D:\" already ends in a backslash and gets no second one.
  if (!root.ends_with('\\')) root += '\\';
  return root + "System32";
}

std::string system_program(std::string_view file) { return system_folder() + "\\" + std::string(file); }

std::string powershell_program() { return system_program("WindowsPowerShell\\v1.0\\powershell.exe"); }

Status open_with_start(ProcessRunner& programs, std::string_view address) {
  ProcessCommand cmd;
  cmd.program = system_program("cmd.exe");
  cmd.raw_argument = "/C start \"\" " + std::string(address);
  cmd.cwd = system_folder();
  return programs.start_detached(cmd);
}

}  // namespace tarnel::status
