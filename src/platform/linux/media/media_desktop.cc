/*
 * Puts the media sessions and the sound devices into the platform and records one state for each,
 * whether or not its service answered.
 */
#include "platform/linux/media/media_desktop.h"

#include "platform/linux/media/pulse_sound.h"

namespace tarnel::platform::linux_desktop {

void adopt_media(Platform& base, std::vector<FacilityState>& states, const Result<std::shared_ptr<Bus>>& session) {
  if (!session) {
    states.push_back({"media sessions", false, session.error()});
  } else if (auto sessions = MprisSessions::open(*session); !sessions) {
    states.push_back({"media sessions", false, sessions.error()});
  } else {
    base.media = *sessions;
    // Read once, so that the flag and the text agree even if the bus connects in between.
    bool now = (*session)->connected();
    states.push_back({"media sessions", now,
                      now ? "MPRIS on the session bus" : "MPRIS once the session bus answers"});
  }

  auto audio = std::make_shared<PulseAudioDevices>();
  base.audio = audio;
  auto server = probe_pulse(*audio);
  states.push_back({"sound", bool(server), server ? *server : "no sound server: " + server.error()});
}

void give_art_fetch(Platform& p, ArtFetch fetch) {
  // The cast gives null for any other kind of session manager, so this has an effect only after
  // adopt_media has put MPRIS in place.
  if (auto mpris = std::dynamic_pointer_cast<MprisSessions>(p.media)) mpris->set_art_fetch(std::move(fetch));
}

}  // namespace tarnel::platform::linux_desktop
