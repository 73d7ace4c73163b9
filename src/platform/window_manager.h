#pragma once
// Window manager and desktop window manager queries, z-order changes and
// window subclassing: each operation is one Windows call.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/types.h"

namespace tarnel::platform {

// DefSubclassProc for the message being handled: hands it to the next
// subclass procedure or the window procedure and returns that result.
using DefSubclassProc = std::function<int64_t()>;
// A subclass procedure: (window, message, wParam, lParam, pass_on) -> LRESULT.
// It runs on the window's thread, also while that thread is inside another
// Windows call that sends the window a message (SHAppBarMessage, SetWindowPos):
// it must not wait for anything that thread may hold.
using SubclassProc = std::function<int64_t(Hwnd, uint32_t, uint64_t, int64_t, const DefSubclassProc&)>;

class WindowManager {
 public:
  virtual ~WindowManager() = default;

  // EnumWindows: top-level windows, topmost first.
  virtual std::vector<Hwnd> enum_windows() = 0;
  // EnumChildWindows: the child windows of a top-level window, in the
  // system's order (empty when it has none or is gone).
  virtual std::vector<Hwnd> enum_child_windows(Hwnd parent) = 0;
  // WindowFromPoint: the deepest visible window at a screen point, 0 for none;
  // GetAncestor with GA_ROOT: its top-level window (itself when it is one),
  // 0 when the window is gone.
  virtual Hwnd window_from_point(Point p) = 0;
  virtual Hwnd root_window(Hwnd hwnd) = 0;
  // GetClassNameW, as UTF-8.
  virtual Result<std::string> class_name(Hwnd hwnd) = 0;
  // GetWindowTextW into a buffer of 512 units: at most 511; empty on failure.
  virtual std::u16string window_text(Hwnd hwnd) = 0;
  virtual bool is_window_visible(Hwnd hwnd) = 0;  // IsWindowVisible
  virtual bool is_iconic(Hwnd hwnd) = 0;          // IsIconic
  virtual Result<ScreenRect> window_rect(Hwnd hwnd) = 0;  // GetWindowRect
  virtual Result<uint32_t> ex_style(Hwnd hwnd) = 0;       // GetWindowLongPtrW(GWL_EXSTYLE)
  // DwmGetWindowAttribute: DWMWA_CLOAKED (non-zero = cloaked) and
  // DWMWA_EXTENDED_FRAME_BOUNDS.
  virtual Result<uint32_t> dwm_cloaked(Hwnd hwnd) = 0;
  virtual Result<ScreenRect> dwm_extended_frame_bounds(Hwnd hwnd) = 0;
  // GetDpiForWindow: 0 when it cannot tell.
  virtual uint32_t dpi_for_window(Hwnd hwnd) = 0;
  // SetWindowPos with SWP_NOMOVE | SWP_NOSIZE style flags: z-order only.
  virtual Status set_window_pos(Hwnd hwnd, InsertAfter after, uint32_t flags) = 0;

  // GetForegroundWindow (0 when none) and GetWindowThreadProcessId (0 on failure).
  virtual Hwnd foreground_window() = 0;
  virtual uint32_t window_process_id(Hwnd hwnd) = 0;

  // RegisterWindowMessageW: 0 on failure.
  virtual uint32_t register_window_message(const std::string& name) = 0;
  // SetWindowSubclass with its id and reference data 0.
  virtual Status set_window_subclass(Hwnd hwnd, uint64_t id, SubclassProc proc) = 0;
};

}  // namespace tarnel::platform
