#pragma once
// The kernel's radio switches: <root>/sys/class/rfkill/rfkill<N> (type,
// soft, hard) to read, <root>/dev/rfkill to switch. The root is "/" on a
// machine and a laid-out folder in tests. Writing /dev/rfkill needs the
// desktop session's access to it (systemd grants it to the active seat);
// without it the switch is refused.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

struct RfkillEntry {
  uint32_t index = 0;    // N of rfkill<N>
  std::string type;      // "wlan", "bluetooth", "wwan", …
  bool soft = false;     // blocked by software
  bool hard = false;     // blocked by a hardware switch
  bool on() const { return !soft && !hard; }
};

// The switches in index order; none when the folder is missing.
std::vector<RfkillEntry> read_rfkill(const std::filesystem::path& root);

// Why a switch could not be made.
enum class RfkillRefusal { None, Denied, Failed };
struct RfkillWrite {
  RfkillRefusal refusal = RfkillRefusal::None;
  std::string error;  // the system's text when Failed or Denied
};
// One RFKILL_OP_CHANGE event for the switch `index`: soft-blocks or
// unblocks it. Opens without following a link and without waiting.
RfkillWrite write_rfkill(const std::filesystem::path& root, uint32_t index, bool block);

}  // namespace tarnel::platform::linux_desktop
