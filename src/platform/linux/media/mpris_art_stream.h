#pragma once
// A player's album art as the seam's stream: a file:// picture read and
// checked on a thread of its own (at most kMaxArtReads at once), the same
// file unchanged not again; an http(s) one through the watcher's fetcher,
// one at a time for each player and checked on a thread of its own, its
// last fetched picture kept and its failed addresses remembered
// (mpris_art_memory.h).
#include <memory>
#include <string>

#include "platform/linux/media/mpris_watcher.h"
#include "platform/media_sessions.h"

namespace tarnel::platform::linux_desktop {

std::shared_ptr<StreamReference> art_reference(std::shared_ptr<MprisWatcher> watcher, std::shared_ptr<Player> player,
                                               std::string url);

}  // namespace tarnel::platform::linux_desktop
