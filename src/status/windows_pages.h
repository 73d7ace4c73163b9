#pragma once
// Windows' settings pages, opened by address with `cmd /C start ""`.
#include <optional>
#include <string>

#include "common/process_runner.h"
#include "platform/desktop_pages.h"

namespace tarnel::status {

// "ms-availablenetworks:", "ms-settings:bluetooth", "ms-settings:batterysaver".
std::string windows_page_address(platform::DesktopPage page);

class StartPages : public platform::DesktopPages {
 public:
  explicit StartPages(ProcessRunner& programs) : programs_(programs) {}
  Status open(platform::DesktopPage page) override;

 private:
  ProcessRunner& programs_;
};

}  // namespace tarnel::status
