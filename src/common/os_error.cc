#include "common/os_error.h"

#include <cerrno>

#include <fmt/format.h>

namespace tarnel {

std::error_code last_os_error() { return std::error_code(errno, std::system_category()); }

std::string os_error_text(int errnum) { return os_error_text(std::error_code(errnum, std::system_category())); }

std::string os_error_text(const std::error_code& ec) {
  // Only OS error numbers carry the "os error" suffix; other categories
  // (a library's own codes) are shown by their message alone.
  if (ec.category() == std::system_category() || ec.category() == std::generic_category())
    return fmt::format("{} (os error {})", ec.message(), ec.value());
  return ec.message();
}

}  // namespace tarnel
