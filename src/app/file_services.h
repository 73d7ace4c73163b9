#pragma once
// What the file commands run on: the program runner and the desktop's
// facilities. Created once, at the first file command, and kept in managed
// state; read by the blocking workers of every file command (the members
// are safe for concurrent use and never replaced).
#include <memory>

#include "common/process_runner.h"
#include "files/desktop_actions.h"
#include "shell/shell.h"

namespace tarnel::app {

struct FileServices {
  // The platform's programs (the simulated Windows answers its own).
  std::shared_ptr<ProcessRunner> programs;
  std::shared_ptr<files::DesktopActions> desktop;
};

// The registered services, registering the Linux desktop's first.
std::shared_ptr<FileServices> file_services(shell::App& app);

}  // namespace tarnel::app
