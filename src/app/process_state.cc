#include "app/process_state.h"

#include "common/album_art.h"
#include "common/runtime.h"
#include "media/media_state.h"
#include "settings/live_settings.h"
#include "status/status_state.h"
#include "tarnel/tarnel_state.h"
#include "web/http_request.h"
#include "web/tracking.h"

namespace tarnel::app {

void register_process_state(shell::App& app) {
  auto& state = app.state();
  // First, so that it is released last: tasks and transports post into it.
  (void)state.ensure<Runtime>();
  (void)state.ensure<TarnelState>();
  (void)state.ensure<HitRectState>();
  (void)state.ensure<SettingFlags>();
  (void)state.ensure<AlbumArtCache>();
  (void)state.ensure<media::MediaState>();
  (void)state.ensure<status::StatusState>();
  (void)state.ensure<web::AnalyticsState>();
  (void)state.ensure<web::HttpTransport>();
}

}  // namespace tarnel::app
