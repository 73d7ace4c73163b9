/*
 * Stores the page's `on` value in RADIAL_KEEP; an unreadable argument returns an error and leaves
 * it unchanged.
 */
#include "app/radial_commands.h"

#include "tarnel/tarnel_state.h"

namespace tarnel::app {

CommandResult cmd_radial_overlay_keep(Call& call) {
  auto on = call.args().boolean("on");
  if (!on) return error_text(on.error());
  tarnel_state(call.app).RADIAL_KEEP.store(*on);
  return nlohmann::json(nullptr);
}

}  // namespace tarnel::app
