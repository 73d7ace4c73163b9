#pragma once
// The folders File Explorer windows show on the simulated machine, and the
// answer to the one PowerShell script that reads them (known by its fixed
// text, platform/explorer_script.h). Every other program goes to the runner
// behind it. Safe for concurrent use.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "common/process_runner.h"
#include "platform/types.h"

namespace tarnel::platform::sim {

class SimShellFolders : public ProcessRunner {
 public:
  explicit SimShellFolders(std::shared_ptr<ProcessRunner> next);

  // The folder a window shows; empty for a view without one (the computer
  // overview).
  void set_folder(Hwnd hwnd, std::string folder);
  // The script fails as PowerShell would without COM (exit 1, an error line).
  void set_failing(bool failing);

  Result<ProcessOutput> run(const ProcessCommand& command) override;
  Status start_detached(const ProcessCommand& command) override;

 private:
  bool is_lookup(const ProcessCommand& command) const;

  std::shared_ptr<ProcessRunner> next_;
  mutable std::mutex mutex_;
  std::map<Hwnd, std::string> folders_;
  bool failing_ = false;
};

}  // namespace tarnel::platform::sim
