#pragma once
// Start with the session on a freedesktop desktop: an autostart entry
// "<config>/autostart/<identifier>.desktop" named after the product, whose
// command is the running executable without arguments.
#include <filesystem>
#include <string>

#include "shell/shell.h"

namespace tarnel::shell::gtk {

// The Exec value for a program path: quoted, with the desktop-entry escapes.
std::string desktop_exec_value(const std::string& path);

// The whole entry.
std::string autostart_entry(const std::string& name, const std::string& exec_path);

// True when the entry text starts the program: not Hidden, not switched off.
bool autostart_entry_active(const std::string& text);

class XdgAutostart : public AutostartService {
 public:
  XdgAutostart(std::filesystem::path config_home, std::string identifier, std::string name,
               std::filesystem::path executable);
  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;
  const std::filesystem::path& entry_path() const { return entry_; }

 private:
  std::filesystem::path entry_;
  std::string name_;
  std::filesystem::path executable_;
};

}  // namespace tarnel::shell::gtk
