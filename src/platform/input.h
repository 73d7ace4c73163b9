#pragma once
// Cursor and key state: GetCursorPos, GetAsyncKeyState.
#include "common/result.h"
#include "platform/types.h"

namespace tarnel::platform {

class Input {
 public:
  virtual ~Input() = default;
  virtual Result<Point> cursor_pos() = 0;
  // The high bit of GetAsyncKeyState: the key is down now.
  virtual bool async_key_down(int vk) = 0;
};

}  // namespace tarnel::platform
