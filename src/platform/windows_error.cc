/*
 * Builds error texts around a code zero-padded to eight uppercase hex digits: 0x1F reads
 * 0x0000001F, bare when the message is empty.
 */
#include "platform/windows_error.h"

#include <fmt/format.h>

namespace tarnel::platform {

std::string windows_error_text(HResult code, std::string_view message) {
  if (message.empty()) return fmt::format("0x{:08X}", code);
  return fmt::format("{} (0x{:08X})", message, code);
}

std::string timeout_error_text() {
  return windows_error_text(ERROR_TIMEOUT_HRESULT, "This operation returned because the timeout period expired.");
}

}  // namespace tarnel::platform
