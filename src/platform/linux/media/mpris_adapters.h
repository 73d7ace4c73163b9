#pragma once
// The seam's media objects over the watcher's table: a session is one
// player, read at the moment it is asked; commands go through the watcher.
#include <memory>

#include "platform/linux/media/mpris_watcher.h"
#include "platform/media_sessions.h"

namespace tarnel::platform::linux_desktop {

std::shared_ptr<MediaSessionManager> mpris_session_manager(std::shared_ptr<MprisWatcher> watcher);

}  // namespace tarnel::platform::linux_desktop
