#pragma once
// A player's album art as the seam's stream: a file:// picture read on a
// thread of its own (at most kMaxArtReads at once), an http(s) one through
// the watcher's fetcher, the last fetched picture of each player kept.
#include <memory>
#include <string>

#include "platform/linux/mpris_watcher.h"
#include "platform/media_sessions.h"

namespace tarnel::platform::linux_desktop {

std::shared_ptr<StreamReference> art_reference(std::shared_ptr<MprisWatcher> watcher, std::shared_ptr<Player> player,
                                               std::string url);

}  // namespace tarnel::platform::linux_desktop
