#include "platform/windows_error.h"

#include <fmt/format.h>

namespace tarnel::platform {

std::string windows_error_text(HResult code, std::string_view message) {
  if (message.empty()) return fmt::format("0x{:08X}", code);
  return fmt::format("{} (0x{:08X})", message, code);
}

}  // namespace tarnel::platform
