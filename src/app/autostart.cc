#include "app/autostart.h"

namespace tarnel::app {

Status enable_autostart(shell::App& app) { return app.autostart().enable(); }

Status disable_autostart(shell::App& app) {
  auto& service = app.autostart();
  auto enabled = service.is_enabled();
  if (!enabled) return fail(enabled.error());
  if (!*enabled) return ok();
  return service.disable();
}

}  // namespace tarnel::app
