/*
 * Answers the Explorer folder script from a table of window handles and passes other commands to
 * the next runner. The script is recognised by decoding the command's encoded argument and
 * comparing the whole text, and the window comes from the CV_HWND variable. One mutex guards the
 * table and the failure switch.
 */
#include "platform/sim/sim_shell_folders.h"

#include "platform/explorer_script.h"
#include "platform/sim/encoded_script.h"

namespace tarnel::platform::sim {

SimShellFolders::SimShellFolders(std::shared_ptr<ProcessRunner> next) : next_(std::move(next)) {}

void SimShellFolders::set_folder(Hwnd hwnd, std::string folder) {
  std::lock_guard lock(mutex_);
  folders_[hwnd] = std::move(folder);
}

void SimShellFolders::set_failing(bool failing) {
  std::lock_guard lock(mutex_);
  failing_ = failing;
}

bool SimShellFolders::is_lookup(const ProcessCommand& command) const {
  return encoded_powershell_script(command) == scripts::kExplorerFolder;
}

Result<ProcessOutput> SimShellFolders::run(const ProcessCommand& command) {
  if (!is_lookup(command)) {
    if (!next_) return fail("No such file or directory (os error 2)");
    return next_->run(command);
  }
  std::string hwnd_text;
  for (const auto& [k, v] : command.env)
    if (k == "CV_HWND") hwnd_text = v;
  ProcessOutput out;
  // Taken only for the lookup, after forwarding has been ruled out, so a slow program behind never
  // holds up set_folder.
  std::lock_guard lock(mutex_);
  if (failing_) {
    out.exit_code = 1;
    out.err = "New-Object : Retrieving the COM class factory failed\r\n";
    return out;
  }
  out.exit_code = 0;
  try {
    auto it = folders_.find(static_cast<Hwnd>(std::stoll(hwnd_text)));
    // An unknown handle and an empty folder look alike: exit code 0 and no output.
    if (it != folders_.end() && !it->second.empty()) out.out = it->second + "\r\n";
  } catch (const std::exception&) {
    // Not a number: no window matches, so the script prints nothing.
  }
  return out;
}

Status SimShellFolders::start_detached(const ProcessCommand& command) {
  if (!next_) return fail("No such file or directory (os error 2)");
  return next_->start_detached(command);
}

}  // namespace tarnel::platform::sim
