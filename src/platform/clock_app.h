#pragma once
// The Clock app seen from outside, on a desktop whose accessibility tree
// names the applications themselves (AT-SPI lists each with its process and
// windows). Windows has no such call: there the reader finds "time.exe" in
// the process list, its frame among the top-level windows and the frame's
// elements through UI Automation, and a platform leaves this facility empty.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/types.h"
#include "platform/ui_automation.h"

namespace tarnel::platform {

class ClockApp {
 public:
  virtual ~ClockApp() = default;
  // The Clock app's process ids; empty when it does not run or the desktop
  // cannot be asked.
  virtual std::vector<uint32_t> find_pids() = 0;
  // The app's window, as a handle that the sessions of `automation()` take
  // in element_from_handle; none when the app shows no window.
  virtual std::optional<Hwnd> find_window(const std::vector<uint32_t>& pids) = 0;
  virtual bool is_minimized(Hwnd window) = 0;
  // Reads the window: element_from_handle(window), find_all_descendants,
  // current_name and invoke are served; the rest of a session answers none.
  virtual std::shared_ptr<UiAutomation> automation() = 0;
};

}  // namespace tarnel::platform
