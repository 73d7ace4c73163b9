#pragma once
// The one text of an operating-system error: "message (os error N)".
#include <string>
#include <system_error>

namespace tarnel {

std::string os_error_text(int errnum);
std::string os_error_text(const std::error_code& ec);

}  // namespace tarnel
