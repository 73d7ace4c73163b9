/*
 * Each page becomes a URI that cmd's start hands to its registered handler, so opening one reports
 * whether cmd started, not whether the page appeared.
 */
#include "status/windows_pages.h"

#include "status/windows_programs.h"

namespace tarnel::status {

std::string windows_page_address(platform::DesktopPage page) {
  switch (page) {
    case platform::DesktopPage::Wifi: return "ms-availablenetworks:";
    case platform::DesktopPage::Bluetooth: return "ms-settings:bluetooth";
    case platform::DesktopPage::BatterySaver: return "ms-settings:batterysaver";
  }
  return "";
}

Status StartPages::open(platform::DesktopPage page) { return open_with_start(programs_, windows_page_address(page)); }

}  // namespace tarnel::status
