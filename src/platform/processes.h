#pragma once
// Process list: CreateToolhelp32Snapshot with Process32FirstW/NextW.
#include <cstdint>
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
};

}  // namespace tarnel::platform
