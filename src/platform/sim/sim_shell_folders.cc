#include "platform/sim/sim_shell_folders.h"

#include <algorithm>

#include "common/base64.h"
#include "common/utf16.h"
#include "platform/explorer_script.h"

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
  std::string name = command.program.substr(command.program.find_last_of("/\\") + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (name != "powershell.exe" && name != "powershell") return false;
  auto it = std::find(command.args.begin(), command.args.end(), "-EncodedCommand");
  if (it == command.args.end() || ++it == command.args.end()) return false;
  auto bytes = base64_decode(*it);
  if (!bytes || bytes->size() % 2 != 0) return false;
  std::u16string units;
  for (size_t i = 0; i < bytes->size(); i += 2) units.push_back(char16_t((*bytes)[i] | ((*bytes)[i + 1] << 8)));
  return utf16_to_utf8(units) == scripts::kExplorerFolder;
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
  std::lock_guard lock(mutex_);
  if (failing_) {
    out.exit_code = 1;
    out.err = "New-Object : Retrieving the COM class factory failed\r\n";
    return out;
  }
  out.exit_code = 0;
  try {
    auto it = folders_.find(static_cast<Hwnd>(std::stoll(hwnd_text)));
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
