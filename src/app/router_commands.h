#pragma once
// The commands the router does itself, and the thin command wrappers of the
// web request and the tracking record.
#include "app/command_table.h"

namespace tarnel::app {

CommandResult cmd_greet(Call& call);
CommandResult cmd_settings_quit(Call& call);
CommandResult cmd_tarnel_set_hit_rects(Call& call);
CommandResult cmd_tarnel_set_extra_rect(Call& call);
// Blurs what lies behind the shape while `on` (the page draws it in glass).
CommandResult cmd_tarnel_set_blur_behind(Call& call);
CommandResult cmd_media_album_art(Call& call);
CommandResult cmd_tracking_get(Call& call);
CommandResult cmd_tracking_set_consent(Call& call);
// Where the page's place lookups and the heartbeat go (hosts only, no key).
CommandResult cmd_web_services(Call& call);
CommandResult cmd_tracking_set_location(Call& call);
Task<CommandResult> cmd_http_request(Call call);

}  // namespace tarnel::app
