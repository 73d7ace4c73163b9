#pragma once
// The simulated media-session manager of SimWorld: sessions in list order
// with their application id, playback status, texts, thumbnail bytes and a
// timeline that runs on the world's clock, the manager's current session,
// and transport commands that succeed, are refused or never answer.
//
// Safe for concurrent use. A "hung" session (or manager) starts operations
// that stay Started until answer_hung() or cancel; tests use that to show a
// wait that would otherwise last for ever.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/media_sessions.h"

namespace tarnel::platform::sim {

class VirtualClock;

inline constexpr int64_t kTicksPerSecond = 10'000'000;

struct SimSession {
  std::string app_id;
  PlaybackStatus status = PlaybackStatus::Playing;
  std::string title, artist, album;
  std::optional<std::vector<uint8_t>> thumbnail;  // none: the session publishes no thumbnail
  std::optional<uint64_t> thumbnail_size;         // the size the stream reports, when it lies
  double duration_secs = 0;
  // Position at `updated_at` (FILETIME ticks); the owning application moves
  // it on while playing but reports it only when something changes.
  double position_secs = 0;
  int64_t updated_at = 0;
  bool hung = false;            // its asynchronous operations never answer
  bool refuses = false;         // transport requests answer false
  std::vector<std::string> playlist;  // titles that next / previous step through
};

class SimMedia : public MediaSessions, public std::enable_shared_from_this<SimMedia> {
 public:
  SimMedia();

  // --- filling ---
  // Runs the sessions, their timelines and the scenario's changes on `clock`
  // from now on.
  void use_clock(VirtualClock& clock);
  // Adds at the end of the session list; the returned id names it.
  uint32_t add_session(SimSession s);
  void remove_session(uint32_t id);
  void edit_session(uint32_t id, const std::function<void(SimSession&)>& edit);
  // The manager's current session; 0: none.
  void set_current(uint32_t id);
  void set_manager_hung(bool hung);
  // Playing and pausing as the owning application would: the timeline is
  // brought up to the moment of the change.
  void play(uint32_t id);
  void pause(uint32_t id);
  void change_track(uint32_t id, std::string title, std::string artist, std::string album, double duration_secs);
  // Fails the named call ("RequestAsync", "GetCurrentSession", "GetSessions",
  // "GetAt", "SourceAppUserModelId", "GetPlaybackInfo", "GetTimelineProperties",
  // "TryGetMediaPropertiesAsync", "Title", "Artist", "AlbumTitle", "Thumbnail",
  // "OpenReadAsync", "Size", "ReadAsync", "TryTogglePlayPauseAsync",
  // "TrySkipNextAsync", "TrySkipPreviousAsync", "TryChangePlaybackPositionAsync")
  // the next `times` times, or always with -1; 0 clears.
  void fail_call(const std::string& call, int times = -1);
  // Completes every operation still waiting on a hung session or manager.
  void answer_hung();

  // Timeline changes of a scenario, applied on the world's clock once that
  // much time passed since load.
  struct TimedChange {
    std::chrono::milliseconds after{0};
    std::function<void(SimMedia&)> apply;
  };
  void add_timeline(std::vector<TimedChange> changes);

  // --- reading back ---
  std::optional<SimSession> session(uint32_t id);
  // Transport requests that reached a session ("TryTogglePlayPauseAsync spotify", ...).
  std::vector<std::string> calls() const;
  // Operations of hung sessions still waiting for answer_hung().
  size_t held_operations() const;
  // The system time as the sessions see it, FILETIME ticks.
  int64_t filetime_now() const;
  std::chrono::steady_clock::time_point steady_now() const;

  // --- MediaSessions ---
  Result<AsyncOp<std::shared_ptr<MediaSessionManager>>> request_async() override;

  // Used by the simulated objects.
  Status check(const std::string& call);
  std::optional<SimSession> session_for(uint32_t id);
  std::vector<uint32_t> session_ids();
  uint32_t current_id();
  bool manager_hung();
  void log(std::string line);
  // Registers an operation to be answered by answer_hung().
  void hold(std::function<void()> answer);
  // A transport request on a session: true when done, false when refused.
  bool transport(uint32_t id, const std::string& what, int64_t position);

 private:
  void apply_timeline_locked();
  void settle_locked(SimSession& s, int64_t now);
  // The timeline brought up to now, then the status changed.
  void settle_to(uint32_t id, PlaybackStatus status);
  int64_t filetime_now_locked() const;

  mutable std::recursive_mutex mutex_;
  std::function<std::chrono::steady_clock::time_point()> steady_;
  std::function<int64_t()> filetime_;
  std::chrono::steady_clock::time_point loaded_at_;
  std::vector<std::pair<uint32_t, SimSession>> sessions_;
  uint32_t next_id_ = 1;
  uint32_t current_ = 0;
  bool manager_hung_ = false;
  std::map<std::string, int> failures_;
  std::vector<std::string> calls_;
  std::vector<std::function<void()>> held_;
  std::vector<TimedChange> timeline_;
};

}  // namespace tarnel::platform::sim
