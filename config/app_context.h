#pragma once
// The built-in configuration, assembled once at start and read-only after.
#include <optional>
#include <string>
#include <vector>

#include "config/assets.h"
#include "config/permissions.h"
#include "shell/shell.h"

namespace tarnel {

struct PackageInfo {
  std::string name;
  std::string version;  // semantic version 1.0.0
  std::string description;
  std::string internal_name;
};

struct SecuritySettings {
  std::optional<std::string> content_security_policy;  // none: no header, the page is not rewritten
  bool freeze_prototype = false;
  bool local_file_protocol = false;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<shell::WindowConfig> windows;  // created by the shell at start
  SecuritySettings security;
  AssetProvider assets;
  std::optional<shell::Image> default_window_icon;
  PackageInfo package;
  // What each window's page may call of the shell (compiled in, never null).
  const AccessTable* permissions = nullptr;
};

// The definition of the `main` window.
shell::WindowConfig main_window_config();

AppContext load_app_context(AssetProvider assets);

}  // namespace tarnel
