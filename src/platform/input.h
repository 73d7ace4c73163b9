#pragma once
// Cursor and key state: GetCursorPos, GetAsyncKeyState.
#include <functional>

#include "common/result.h"
#include "platform/types.h"

namespace tarnel::platform {

class Input {
 public:
  virtual ~Input() = default;
  virtual Result<Point> cursor_pos() = 0;
  // The high bit of GetAsyncKeyState: the key is down now.
  virtual bool async_key_down(int vk) = 0;
  // Calls `changed` whenever the cursor moves or a button changes, from any
  // thread, for the life of the process (on Windows: from a low-level mouse
  // hook's thread). False when this input cannot tell: its readers then
  // keep polling. A pointer moved by a program may go untold; readers that
  // sleep on this wake now and then to look anyway.
  virtual bool watch_changes(std::function<void()> changed) {
    (void)changed;
    return false;
  }
};

}  // namespace tarnel::platform
