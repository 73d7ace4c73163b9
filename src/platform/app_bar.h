#pragma once
// The shell's application-bar service: SHAppBarMessage. Its notifications
// (the callback message) reach the registered window's subclass procedure.
#include <cstdint>

#include "platform/types.h"

namespace tarnel::platform {

inline constexpr uint32_t ABM_NEW = 0;
inline constexpr uint32_t ABM_REMOVE = 1;
inline constexpr uint32_t ABM_QUERYPOS = 2;
inline constexpr uint32_t ABM_SETPOS = 3;
inline constexpr uint32_t ABE_TOP = 1;
inline constexpr uint32_t ABN_POSCHANGED = 1;

// APPBARDATA.
struct AppBarData {
  uint32_t cb_size = 48;
  Hwnd hwnd = 0;
  uint32_t callback_message = 0;
  uint32_t edge = 0;
  ScreenRect rc;
  int64_t lparam = 0;
};

class AppBar {
 public:
  virtual ~AppBar() = default;
  // SHAppBarMessage: the call's return value (0 = failure for ABM_NEW);
  // ABM_QUERYPOS and ABM_SETPOS may change data.rc.
  virtual uint64_t message(uint32_t msg, AppBarData& data) = 0;
};

}  // namespace tarnel::platform
