#pragma once
// The process list from /proc. A process is named by its executable's file
// name (the target of /proc/PID/exe, so a link to a program is named as the
// program), or, where that cannot be read (another user's process, a kernel
// thread), by the kernel's short name /proc/PID/comm (at most 15 bytes).
// Linux executables carry no suffix.
#include <string>

#include "platform/processes.h"

namespace tarnel::platform::linux_desktop {

class ProcProcesses : public Processes {
 public:
  // `proc` is the folder of the process table (tests give their own).
  explicit ProcProcesses(std::string proc = "/proc") : proc_(std::move(proc)) {}
  Result<std::vector<ProcessEntry>> snapshot() override;
  // Reads only this process's entries.
  Result<std::optional<ProcessEntry>> entry(uint32_t pid) override;
  std::string executable_suffix() const override { return ""; }

  // The name of one process, none when it has ended.
  std::optional<std::string> process_name(uint32_t pid) const;
  // The parent of one process (0 for the first process), none when it has
  // ended.
  std::optional<uint32_t> parent_of(uint32_t pid) const;
  // Whether `pid` is `ancestor` or one of its descendants, through at most
  // kMaxGenerations parents.
  bool descends_from(uint32_t pid, uint32_t ancestor) const;
  static constexpr int kMaxGenerations = 64;

 private:
  std::string proc_;
};

}  // namespace tarnel::platform::linux_desktop
