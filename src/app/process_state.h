#pragma once
// Every process-wide state object, registered once at the start of the setup
// sequence so that no command, thread or task creates one on first use.
#include "shell/shell.h"

namespace tarnel::app {

// Registers the async Runtime, then TarnelState, HitRectState, SettingFlags,
// AlbumArtCache, MediaState, StatusState, AnalyticsState and HttpTransport;
// one that is registered already stays.
void register_process_state(shell::App& app);

}  // namespace tarnel::app
