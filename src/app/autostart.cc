#include "app/autostart.h"

namespace tarnel::app {

Status enable_autostart(shell::App& app) { return app.autostart().enable(); }

Status disable_autostart(shell::App& app) {
  auto& service = app.autostart();
  auto enabled = service.is_enabled();
  if (enabled && !*enabled) return ok();
  // A failed query says nothing either way: removing is still worth a try,
  // and only a registration that remains is a failure.
  auto removed = service.disable();
  if (removed) return ok();
  if (auto after = service.is_enabled(); after && !*after) return ok();
  return removed;
}

}  // namespace tarnel::app
