#pragma once
// Network interface counters: GetIfTable2 (the table is copied out and
// freed with FreeMibTable inside the call).
#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform {

inline constexpr uint32_t IF_TYPE_ETHERNET_CSMACD = 6;
inline constexpr uint32_t IF_TYPE_IEEE80211 = 71;
inline constexpr uint32_t IF_TYPE_SOFTWARE_LOOPBACK = 24;
inline constexpr uint32_t IF_TYPE_WWANPP = 243;
inline constexpr uint32_t IfOperStatusUp = 1;
inline constexpr uint32_t IfOperStatusDown = 2;

// MIB_IF_ROW2, the members read here.
struct IfRow {
  uint64_t interface_luid = 0;  // stable while the adapter exists
  std::u16string description;   // Description: 257 units, NUL-terminated
  uint32_t type = 0;
  uint32_t oper_status = 0;
  uint64_t in_octets = 0;
  uint64_t out_octets = 0;
};

class NetInterfaces {
 public:
  virtual ~NetInterfaces() = default;
  // The rows in the system's order; an error when the call fails. Safe for
  // concurrent use.
  virtual Result<std::vector<IfRow>> get_if_table2() = 0;
};

}  // namespace tarnel::platform
