#pragma once
// The one text of an operating-system error: "message (os error N)".
#include <string>
#include <system_error>

namespace tarnel {

// The calling thread's errno as an error code.
std::error_code last_os_error();

std::string os_error_text(int errnum);
std::string os_error_text(const std::error_code& ec);

}  // namespace tarnel
