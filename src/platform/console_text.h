#pragma once
// Text that a console program printed in the OEM code page (what a program
// started without a console and without a code-page switch writes):
// MultiByteToWideChar(CP_OEMCP) on Windows.
#include <string>
#include <string_view>

namespace tarnel::platform {

class ConsoleText {
 public:
  virtual ~ConsoleText() = default;
  // The bytes as UTF-8. Safe for concurrent use.
  virtual std::string decode_oem(std::string_view bytes) = 0;
};

}  // namespace tarnel::platform
