#pragma once
// A player's album art as the seam's stream: a file:// picture read on a
// thread of its own (at most kMaxArtReads at once), an http(s) one through
// the watcher's fetcher, the last fetched picture of each player kept and
// its last failure remembered (MprisWatcher::begin_art_fetch).
#include <memory>
#include <string>

#include "platform/linux/mpris_watcher.h"
#include "platform/media_sessions.h"

namespace tarnel::platform::linux_desktop {

// `track` tells the player's tracks apart: a failure is remembered for the
// track it happened in.
std::shared_ptr<StreamReference> art_reference(std::shared_ptr<MprisWatcher> watcher, std::shared_ptr<Player> player,
                                               std::string url, std::string track);

}  // namespace tarnel::platform::linux_desktop
