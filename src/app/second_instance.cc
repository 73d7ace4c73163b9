/*
 * Reads the live enabled flag on each launch, so a disabled tarnel is left alone while settings
 * still open.
 */
#include "app/second_instance.h"

#include "app/settings_window.h"
#include "settings/live_settings.h"
#include "tarnel/services.h"

namespace tarnel::app {

void on_second_instance(shell::App& app, std::vector<std::string>, std::string) {
  if (setting_flags(app.state())->TARNEL_ENABLED.load()) show_tarnel(app);
  open_settings_window(app);
}

}  // namespace tarnel::app
