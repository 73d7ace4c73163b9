/*
 * Adapts page calls to the functions that do the window work. Each command first resolves what it
 * needs, the calling window, a height argument or both, and returns the first failure as an error
 * reply. Only then does it call the worker, whose result passes through one shared conversion.
 */
#include "app/tarnel_commands.h"

#include "tarnel/commands.h"

namespace tarnel::app {

namespace {
// Turns a worker's result into a reply: the error text on failure, otherwise the JSON, moved out
// because r is a local copy.
CommandResult from(Result<nlohmann::json> r) {
  if (!r) return error_text(r.error());
  return std::move(*r);
}
}  // namespace

CommandResult cmd_tarnel_set_height(Call& call) {
  auto window = calling_window(call.app, call.window_label);
  // This check must precede the double dereference below, which goes through the result and then
  // the pointer in it. An unknown window is also reported ahead of a bad height.
  if (!window) return error_text(window.error());
  auto height = call.args().f64("height");
  if (!height) return error_text(height.error());
  return from(tarnel_set_height(call.app, **window, *height));
}

CommandResult cmd_tarnel_set_reserve(Call& call) {
  auto height = call.args().f64("height");
  if (!height) return error_text(height.error());
  return from(tarnel_set_reserve(call.app, *height));
}

CommandResult cmd_tarnel_focus(Call& call) {
  auto window = calling_window(call.app, call.window_label);
  if (!window) return error_text(window.error());
  return from(tarnel_focus(call.app, **window));
}

CommandResult cmd_tarnel_unfocus(Call& call) {
  auto window = calling_window(call.app, call.window_label);
  if (!window) return error_text(window.error());
  return from(tarnel_unfocus(call.app, **window));
}

CommandResult cmd_settings_recenter(Call& call) { return from(settings_recenter(call.app)); }

}  // namespace tarnel::app
