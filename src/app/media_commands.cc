/*
 * Turns page calls for playback and volume into closures over the platform and the media state.
 * Arguments are read and the context fetched while the call is being prepared, so a failure there
 * is returned as a JSON error and no work is queued. The closures then call into media/ and
 * convert its status or scalar into a command result. The spectrum switch is the exception: it
 * returns its result directly and only sets a flag and wakes the waiter.
 */
#include "app/media_commands.h"

#include "common/float_text.h"
#include "media/media_commands.h"
#include "media/volume_commands.h"
#include "platform/platform.h"
#include "platform/windows_error.h"

namespace tarnel::app {

using nlohmann::json;
using nlohmann::ordered_json;

namespace {

// Copied into each closure, so both objects stay alive until the queued work has run, whatever
// happens to the call meanwhile.
struct MediaContext {
  std::shared_ptr<platform::Platform> platform;
  std::shared_ptr<media::MediaState> state;
};

// Without a platform there is no device and no session: the calls fail as a
// missing interface would.
std::expected<MediaContext, json> context(Call& call) {
  auto p = call.app.state().get<platform::Platform>();
  if (!p) return std::unexpected(json(platform::windows_error_text(platform::E_POINTER, "Invalid pointer")));
  // Only the platform is tested for null; the media state has to be registered before any of these
  // commands runs.
  return MediaContext{std::move(p), call.app.state().at<media::MediaState>()};
}

CommandResult status_reply(const Status& s) { return s ? null_reply() : error_text(s.error()); }

// Goes through the shortest float text because widening 0.9f to double would print
// 0.8999999761581421, where the page should get 0.9.
CommandResult scalar_reply(const Result<float>& r) {
  if (!r) return error_text(r.error());
  return ordered_json(shortest_f32(*r));
}

std::expected<BlockingWork, json> transport(Call& call, media::Transport which) {
  auto ctx = context(call);
  if (!ctx) return std::unexpected(ctx.error());
  return BlockingWork([ctx = *ctx, which] { return status_reply(media::media_transport(*ctx.platform, *ctx.state, which)); });
}

}  // namespace

std::expected<BlockingWork, json> media_toggle_play_command(Call& call) {
  return transport(call, media::Transport::TogglePlayPause);
}
std::expected<BlockingWork, json> media_next_command(Call& call) { return transport(call, media::Transport::Next); }
std::expected<BlockingWork, json> media_previous_command(Call& call) {
  return transport(call, media::Transport::Previous);
}

std::expected<BlockingWork, json> media_seek_command(Call& call) {
  // Read before the context, so a bad argument is the error reported even when there is no
  // platform.
  auto position = call.args().f64("positionSecs");
  if (!position) return std::unexpected(json(position.error()));
  auto ctx = context(call);
  if (!ctx) return std::unexpected(ctx.error());
  return BlockingWork([ctx = *ctx, secs = *position] {
    return status_reply(media::media_seek(*ctx.platform, *ctx.state, secs));
  });
}

std::expected<BlockingWork, json> media_swap_session_command(Call& call) {
  auto ctx = context(call);
  if (!ctx) return std::unexpected(ctx.error());
  return BlockingWork([ctx = *ctx] { return status_reply(media::media_swap_session(*ctx.platform, *ctx.state)); });
}

CommandResult spectrum_set_active_command(Call& call) {
  auto active = call.args().boolean("active");
  if (!active) return error_text(active.error());
  auto state = call.app.state().at<media::MediaState>();
  // The flag is stored before the notify, so a thread woken by it finds the new value; the other
  // way round it could see the old one and sleep again.
  state->SPECTRUM_ACTIVE.store(*active);
  state->SPECTRUM_WAKE.notify();
  return null_reply();
}

std::expected<BlockingWork, json> volume_get_command(Call& call) {
  auto ctx = context(call);
  if (!ctx) return std::unexpected(ctx.error());
  // Takes no VOLUME_LOCK, unlike set and step, which both pass the one in the shared state.
  return BlockingWork([ctx = *ctx] { return scalar_reply(media::volume_get(*ctx.platform)); });
}

std::expected<BlockingWork, json> volume_set_command(Call& call) {
  auto value = call.args().f32("value");
  if (!value) return std::unexpected(json(value.error()));
  auto ctx = context(call);
  if (!ctx) return std::unexpected(ctx.error());
  return BlockingWork([ctx = *ctx, v = *value] {
    return scalar_reply(media::volume_set(*ctx.platform, ctx.state->VOLUME_LOCK, v));
  });
}

std::expected<BlockingWork, json> volume_step_command(Call& call) {
  auto delta = call.args().f32("delta");
  if (!delta) return std::unexpected(json(delta.error()));
  auto ctx = context(call);
  if (!ctx) return std::unexpected(ctx.error());
  return BlockingWork([ctx = *ctx, d = *delta] {
    // The reply is the resulting level, not the delta: a step of 0.3 from 0.9 answers 1.0.
    return scalar_reply(media::volume_step(*ctx.platform, ctx.state->VOLUME_LOCK, d));
  });
}

}  // namespace tarnel::app
