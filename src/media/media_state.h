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
// - MEDIA_REPORTS_AFTER_COMMAND: opened by the transport and seek commands
//   (pool workers) for kReportsAfterCommand from their answer, read by the
//   media loop, which sends every round while it is open, unchanged ones
//   too. After such a press the page shows its own guess for a while (2.5 s
//   at most, after a seek) and then follows the reports again; a command the
//   player took without changing anything must still be told to it then.
// - SPECTRUM_ACTIVE: written by spectrum_set_active (main thread), which then
//   notifies SPECTRUM_WAKE; read by the spectrum thread, which sleeps on
//   SPECTRUM_WAKE while the flag is off.
// - VOLUME_LOCK: serialises volume_set and volume_step (pool workers). It is
//   poisoned when a holder ended abnormally and then refuses every later
//   holder: the device may be half-changed.
// ALBUM_ART_CACHE lives in common/album_art.h (the router reads it).
#include <atomic>
#include <chrono>
#include <limits>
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

// Outlasts the page's longest guess (a seek's 2.5 s) by a round.
inline constexpr std::chrono::seconds kReportsAfterCommand{3};

// A span of time in which every media round is sent.
class ReportWindow {
 public:
  using Clock = std::chrono::steady_clock;
  void open_until(Clock::time_point end) { end_.store(end.time_since_epoch().count(), std::memory_order_relaxed); }
  bool open_at(Clock::time_point now) const {
    return now.time_since_epoch().count() < end_.load(std::memory_order_relaxed);
  }

 private:
  std::atomic<Clock::rep> end_{std::numeric_limits<Clock::rep>::min()};
};

struct VolumeLock {
  std::mutex mutex;
  bool poisoned = false;  // guarded by mutex
};

struct MediaState {
  PreferredMediaSession preferred;
  std::atomic<bool> MEDIA_SWAP_REQUESTED{false};
  PermitNotify MEDIA_SWAP_WAKE;
  ReportWindow MEDIA_REPORTS_AFTER_COMMAND;
  std::atomic<bool> SPECTRUM_ACTIVE{false};
  WakeSignal SPECTRUM_WAKE;
  VolumeLock VOLUME_LOCK;
};

}  // namespace tarnel::media
