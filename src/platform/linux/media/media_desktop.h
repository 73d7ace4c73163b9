#pragma once
// The media facilities of the desktop: the players on the session bus
// (MPRIS) as media sessions, and the sound server (libpulse) as the playback
// device behind the master volume and the spectrum.
#include <vector>

#include "platform/linux/desktop_platform.h"
#include "platform/linux/media/mpris_sessions.h"
#include "platform/platform.h"

namespace tarnel::platform::linux_desktop {

// Lays MPRIS over `base.media` when there is a session bus, answering now or
// once it connects (else the base's empty session list stays), and the sound
// server over `base.audio` always:
// a server that is not there, or comes later, is asked on every use, and
// until it answers there is no playback device.
void adopt_media(Platform& base, std::vector<FacilityState>& states, const Result<std::shared_ptr<Bus>>& session);

// Hands http(s) album art to `fetch` when the media sessions are the
// desktop's; nothing otherwise.
void give_art_fetch(Platform& p, ArtFetch fetch);

}  // namespace tarnel::platform::linux_desktop
