#pragma once
// Process list: CreateToolhelp32Snapshot with Process32FirstW/NextW.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform {

struct ProcessEntry {
  uint32_t pid = 0;
  // szExeFile: UTF-16 units as the system gives them (up to 260, may hold a NUL).
  std::u16string exe_file;
};

class Processes {
 public:
  virtual ~Processes() = default;
  // The whole snapshot, in the system's order; an error when it cannot be taken.
  virtual Result<std::vector<ProcessEntry>> snapshot() = 0;
  // The entry of one process, none when it is not in the list: the snapshot
  // walked to it, or, where the system can name one process directly, just
  // that one.
  virtual Result<std::optional<ProcessEntry>> entry(uint32_t pid) {
    auto all = snapshot();
    if (!all) return std::unexpected(all.error());
    auto it = std::ranges::find(*all, pid, &ProcessEntry::pid);
    if (it == all->end()) return std::optional<ProcessEntry>{};
    return std::optional<ProcessEntry>{*it};
  }
  // What the system's executable file names end with: ".exe" on Windows,
  // nothing on Linux, where a program's file is its bare name.
  virtual std::string executable_suffix() const { return ".exe"; }
};

}  // namespace tarnel::platform
