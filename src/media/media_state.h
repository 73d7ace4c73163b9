#pragma once
// Process-wide state of the media and audio code, created once by the setup
// sequence and handed to whoever needs it.
//
// - PREFERRED_MEDIA_SESSION: the session the user swapped to, empty when
//   none. Written by media_swap_session, read and cleared by the
//   session reader (loop and command workers); its mutex is held only to
//   copy, replace or clear the text.
// - MEDIA_SWAP_REQUESTED: set (release) by media_swap_session, swapped back to
//   false by the media loop between rounds so the next round starts at once.
//   MEDIA_SWAP_WAKE is notified after it is set and ends the loop's wait
//   (the loop sleeps on it instead of polling the flag).
// - SPECTRUM_ACTIVE: written by spectrum_set_active (main thread), which then
//   notifies SPECTRUM_WAKE; read by the spectrum thread, which sleeps on
//   SPECTRUM_WAKE while the flag is off.
// - VOLUME_LOCK: serialises volume_set and volume_step (pool workers). It is
//   poisoned when a holder ended abnormally and then refuses every later
//   holder: the device may be half-changed.
// ALBUM_ART_CACHE lives in common/album_art.h (the router reads it).
#include <atomic>
#include <mutex>
#include <string>

#include "common/permit_notify.h"
#include "common/wake_signal.h"

namespace tarnel::media {

// One session as the reader tells it from the others: its application id
// (what is shown and classified) and its instance (what tells it from other
// sessions of the same application, platform::MediaSession::instance_id).
struct SessionIdentity {
  std::string key;
  std::string instance;
  bool empty() const { return key.empty() && instance.empty(); }
  bool operator==(const SessionIdentity&) const = default;
};

class PreferredMediaSession {
 public:
  SessionIdentity get() const {
    std::lock_guard lock(mutex_);
    return PREFERRED_MEDIA_SESSION;
  }
  void set(SessionIdentity session) {
    std::lock_guard lock(mutex_);
    PREFERRED_MEDIA_SESSION = std::move(session);
  }

 private:
  mutable std::mutex mutex_;
  SessionIdentity PREFERRED_MEDIA_SESSION;
};

struct VolumeLock {
  std::mutex mutex;
  bool poisoned = false;  // guarded by mutex
};

struct MediaState {
  PreferredMediaSession preferred;
  std::atomic<bool> MEDIA_SWAP_REQUESTED{false};
  PermitNotify MEDIA_SWAP_WAKE;
  std::atomic<bool> SPECTRUM_ACTIVE{false};
  WakeSignal SPECTRUM_WAKE;
  VolumeLock VOLUME_LOCK;
};

}  // namespace tarnel::media
