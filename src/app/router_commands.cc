/*
 * Turns page calls into changes of shared state, or reads of it into replies. Commands that take
 * arguments check them before touching any state, so a refused argument gives its error text and
 * changes nothing. The rect commands store a shape and then wake the resting threads, with the
 * blur flag deciding whether the window's blur follows. The tracking commands share one
 * AnalyticsState, through which they also notify the heartbeat. The web request alone is a
 * coroutine; the others return their result directly.
 */
#include "app/router_commands.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "app/tray.h"
#include "common/album_art.h"
#include "tarnel/blur_behind.h"
#include "tarnel/rest.h"
#include "tarnel/services.h"
#include "tarnel/tarnel_state.h"
#include "web/deployment.h"
#include "web/http_request.h"
#include "web/tracking.h"

namespace tarnel::app {

using nlohmann::json;

CommandResult cmd_greet(Call& call) {
  auto name = call.args().string("name");
  if (!name) return error_text(name.error());
  return json("Hello, " + *name + "! You've been greeted from C++!");
}

CommandResult cmd_settings_quit(Call& call) {
  quit_app(call.app);
  return null_reply();
}

CommandResult cmd_tarnel_set_hit_rects(Call& call) {
  auto rects = call.args().hit_rects("rects");
  if (!rects) return error_text(rects.error());
  auto& state = hit_rect_state(call.app).TARNEL_HIT_RECTS;
  // An equal list ends here, with no wake-up and no blur update. A new one is stored before both,
  // as each is handed just the app and has to find the new shape there.
  if (state.get() == *rects) return null_reply();
  state.set(std::move(*rects));
  wake_resting_threads(call.app);
  if (tarnel_state(call.app).BLUR_BEHIND.load()) update_blur_behind(call.app);
  return null_reply();
}

CommandResult cmd_tarnel_set_blur_behind(Call& call) {
  auto on = call.args().boolean("on");
  if (!on) return error_text(on.error());
  // The exchange yields the old value in one atomic step, so a repeated `on` leaves the window
  // alone, and update_blur_behind finds the new flag already in place.
  if (tarnel_state(call.app).BLUR_BEHIND.exchange(*on) != *on) update_blur_behind(call.app);
  return null_reply();
}

CommandResult cmd_tarnel_set_extra_rect(Call& call) {
  // Two layers: the outer result fails on a malformed rect, while the inner optional is empty for
  // an absent or null one. Storing that empty value is how the page clears the rect.
  auto rect = call.args().optional<HitRect>("rect", to_hit_rect_arg);
  if (!rect) return error_text(rect.error());
  auto& state = hit_rect_state(call.app).EXTRA_HIT_RECT;
  if (state.get() == *rect) return null_reply();
  state.set(*rect);
  wake_resting_threads(call.app);
  return null_reply();
}

CommandResult cmd_media_album_art(Call& call) {
  return json(call.app.state().at<AlbumArtCache>()->get());
}

CommandResult cmd_tracking_get(Call& call) {
  return web::tracking_get(call.app.state().at<web::AnalyticsState>()->TRACKING_STATE).to_json();
}

CommandResult cmd_tracking_set_consent(Call& call) {
  auto consent = call.args().boolean("consent");
  if (!consent) return error_text(consent.error());
  auto state = call.app.state().at<web::AnalyticsState>();
  // The outcome is held back so that a failed save stops neither the event nor, after a yes, the
  // heartbeat's notification.
  Status saved = web::tracking_set_consent(state->TRACKING_STATE, *consent, std::chrono::steady_clock::now());
  (void)shell::emit_bool_to_all(call.app, "tracking-consent-changed", *consent);
  if (*consent) {
    state->HEARTBEAT_NOTIFY.notify_one();
  } else if (!saved) {
    // A withdrawn consent that did not reach the file would come back at the
    // next start: the page must know.
    return error_text("tracking.json tidak dapat disimpan: " + saved.error());
  }
  return null_reply();
}

CommandResult cmd_web_services(Call& call) {
  if (auto services = call.app.state().get<web::WebServices>()) return services->to_json();
  // Before (or without) the heartbeat's set-up nothing is sent anywhere.
  auto none = [](const char*) -> std::optional<std::string> { return std::nullopt; };
  return web::web_services_of(web::read_deployment(none, std::nullopt)).to_json();
}

CommandResult cmd_tracking_set_location(Call& call) {
  auto location = call.args().optional<json>("location", to_json_arg);
  if (!location) return error_text(location.error());
  auto state = call.app.state().at<web::AnalyticsState>();
  // An absent location becomes JSON null, which clears the stored one. The heartbeat is notified
  // only when the setter returns true.
  if (web::tracking_set_location(state->TRACKING_STATE, location->value_or(json(nullptr)))) {
    state->HEARTBEAT_NOTIFY.notify_one();
  }
  return null_reply();
}

// The call comes by value because the coroutine uses it after its co_await, when the caller's own
// may be gone.
Task<CommandResult> cmd_http_request(Call call) {
  auto args = call.args();
  auto url = args.string("url");
  if (!url) co_return error_text(url.error());
  auto form = args.optional<std::string>("form", to_string_arg);
  if (!form) co_return error_text(form.error());
  auto transport = call.app.state().at<web::HttpTransport>();
  auto body = co_await web::http_request_held(*transport, std::move(*url), std::move(*form));
  if (!body) co_return error_text(body.error());
  // The download keeps its place among the transfers until the page has
  // its body: bodies waiting for the page count against the bound.
  *call.answer_keeps = std::move(body->slot);
  co_return json(std::move(body->text));
}

}  // namespace tarnel::app
