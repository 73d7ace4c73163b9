/*
 * Builds the start-up configuration from compiled-in constants, the drawn icon and the access
 * table. The window definition is a function of its own, and the loader puts it in as the sole
 * entry of the window list.
 */
#include "config/app_context.h"

#include "config/app_icon.h"
#include "config/identity.h"

namespace tarnel {

shell::WindowConfig main_window_config() {
  shell::WindowConfig w;
  w.label = "main";
  w.url = "index.html";
  w.title = std::string(config::kProductName);
  w.width = 420;
  w.height = 220;
  w.visible = true;
  w.focus = true;
  w.focusable = true;
  w.transparent = true;
  w.decorations = false;
  w.shadow = false;
  w.resizable = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.drag_drop_enabled = true;
  w.center = false;
  w.maximizable = w.minimizable = w.closable = true;
  w.fullscreen = w.maximized = false;
  w.incognito = false;
  w.zoom_hotkeys_enabled = false;
  w.role = shell::SurfaceRole::TopBar;
  w.shaped = true;
  return w;
}

// `assets` is a view, so the table behind it must outlive the context. The icon stays empty if its
// conversion fails, and loading goes on without it.
AppContext load_app_context(AssetProvider assets) {
  AppContext ctx{
      .product_name = std::string(config::kProductName),
      .version = std::string(config::kVersion),
      .identifier = std::string(config::kIdentifier),
      .windows = {main_window_config()},
      .security = {},
      .assets = assets,
      .default_window_icon = load_default_window_icon(),
      .package = {std::string(config::kPackageName), std::string(config::kVersion),
                  std::string(config::kPackageDescription), std::string(config::kInternalName)},
      .permissions = &access_table(),
  };
  return ctx;
}

}  // namespace tarnel
