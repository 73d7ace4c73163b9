#pragma once
// The desktop's settings pages: the first settings program found on the
// search path for the page (GNOME's, KDE's, then the stand-alone network
// and Bluetooth managers), started through the process runner and not
// waited for. None found: an error that names what was looked for.
#include <memory>
#include <string>

#include "common/process_runner.h"
#include "platform/desktop_pages.h"

namespace tarnel::platform::linux_desktop {

class LinuxPages : public DesktopPages {
 public:
  // `path` is the search path ($PATH on a machine).
  LinuxPages(std::shared_ptr<ProcessRunner> programs, std::string path)
      : programs_(std::move(programs)), path_(std::move(path)) {}
  Status open(DesktopPage page) override;

 private:
  std::shared_ptr<ProcessRunner> programs_;
  std::string path_;
};

}  // namespace tarnel::platform::linux_desktop
