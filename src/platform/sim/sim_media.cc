/*
 * Simulates media sessions behind the application's media interfaces. The objects handed out share
 * ownership of one SimMedia and mostly hold just a session id, so they see later edits; media
 * properties and thumbnails are copies instead. Calls that return a Result first pass through
 * check(), which applies due timeline changes and then any failure set by a test. Asynchronous
 * operations complete at once or, for a hung session or manager, wait in a list until
 * answer_hung(). All state is guarded by one recursive mutex, and time comes from two replaceable
 * functions, one steady and one in FILETIME ticks.
 */
#include "platform/sim/sim_media.h"

#include <algorithm>

#include "common/utf16.h"
#include "platform/pending_operation.h"
#include "platform/sim/sim_world.h"
#include "platform/windows_error.h"

namespace tarnel::platform::sim {

namespace {

using Clock = std::chrono::steady_clock;

// 1601-01-01 to 1970-01-01 in 100 ns ticks.
constexpr int64_t kUnixEpochTicks = 116444736000000000;
// The virtual clock's system time starts on 2026-01-01.
constexpr int64_t kVirtualBaseTicks = kUnixEpochTicks + int64_t(1767225600) * kTicksPerSecond;

// An operation whose value `produce` gives: at once, or, when `hung`, only
// when the world answers held operations (so a request reaches the
// application only then).
template <typename T, typename Produce>
AsyncOp<T> answer_with(SimMedia& media, bool hung, Produce produce) {
  auto op = std::make_shared<PendingOperation<T>>();
  if (!hung) {
    op->complete(produce());
  } else {
    // Only a weak pointer is held, so an operation that the application has dropped is not kept
    // alive. Its `produce` then never runs, and a dropped transport request has no effect on the
    // session.
    std::weak_ptr<PendingOperation<T>> weak = op;
    media.hold([weak, produce = std::move(produce)] {
      if (auto o = weak.lock()) o->complete(produce());
    });
  }
  return op;
}

// An operation that has already answered `value`, or, when `hung`, one that
// answers it only when the world says so.
template <typename T>
AsyncOp<T> answer(SimMedia& media, bool hung, Result<T> value) {
  // The value is fixed when the request is made, so a held operation later answers with the state
  // of that earlier moment.
  return answer_with<T>(media, hung, [value = std::move(value)] { return value; });
}

std::string disconnected() {
  return windows_error_text(RPC_E_DISCONNECTED, "The object invoked has disconnected from its clients.");
}

// A thumbnail as its reference and every stream opened on it read it.
struct SimThumbnail {
  std::shared_ptr<SimMedia> media;
  // A copy of its own, so a later edit of the session does not change a thumbnail already handed
  // out.
  std::vector<uint8_t> bytes;
  uint64_t size;  // what Size reports, which may differ from the bytes
  // Copied with the properties. On a hung session, getting the properties, opening the thumbnail
  // and reading it are each held separately, so each needs its own answer_hung().
  bool hung;
};

class SimStream : public RandomAccessStream {
 public:
  explicit SimStream(SimThumbnail t) : t_(std::move(t)) {}
  Result<uint64_t> size() override {
    if (auto s = t_.media->check("Size"); !s) return fail(s.error());
    return t_.size;
  }
  Result<AsyncOp<std::vector<uint8_t>>> read_async(uint32_t capacity, uint32_t count) override {
    if (auto s = t_.media->check("ReadAsync"); !s) return fail(s.error());
    // The reported size plays no part here. With 30 bytes stored, capacity 100 and count 50, the
    // read gives 30 bytes even if Size said 80. There is no read position: each read starts at the
    // first byte.
    size_t n = std::min<size_t>({capacity, count, t_.bytes.size()});
    return answer<std::vector<uint8_t>>(*t_.media, t_.hung, std::vector<uint8_t>(t_.bytes.begin(), t_.bytes.begin() + n));
  }

 private:
  SimThumbnail t_;
};

class SimStreamReference : public StreamReference {
 public:
  explicit SimStreamReference(SimThumbnail t) : t_(std::move(t)) {}
  Result<AsyncOp<std::shared_ptr<RandomAccessStream>>> open_read_async() override {
    if (auto s = t_.media->check("OpenReadAsync"); !s) return fail(s.error());
    std::shared_ptr<RandomAccessStream> stream = std::make_shared<SimStream>(t_);
    return answer<std::shared_ptr<RandomAccessStream>>(*t_.media, t_.hung, stream);
  }

 private:
  SimThumbnail t_;
};

// A snapshot, as the Windows object is.
class SimProperties : public MediaProperties {
 public:
  SimProperties(std::shared_ptr<SimMedia> media, SimSession s) : media_(std::move(media)), s_(std::move(s)) {}
  Result<std::u16string> title() override { return text("Title", s_.title); }
  Result<std::u16string> artist() override { return text("Artist", s_.artist); }
  Result<std::u16string> album_title() override { return text("AlbumTitle", s_.album); }
  Result<std::shared_ptr<StreamReference>> thumbnail() override {
    if (auto s = media_->check("Thumbnail"); !s) return fail(s.error());
    // A session without a thumbnail is a success with a null reference, distinct from a failed
    // call.
    if (!s_.thumbnail) return std::shared_ptr<StreamReference>();
    uint64_t size = s_.thumbnail_size.value_or(s_.thumbnail->size());
    return std::shared_ptr<StreamReference>(
        std::make_shared<SimStreamReference>(SimThumbnail{media_, *s_.thumbnail, size, s_.hung}));
  }

 private:
  Result<std::u16string> text(const std::string& call, const std::string& value) {
    // Each text is checked under its own call name, so a test can make "Artist" fail while "Title"
    // still answers.
    if (auto s = media_->check(call); !s) return fail(s.error());
    return utf8_to_utf16(value);
  }
  std::shared_ptr<SimMedia> media_;
  SimSession s_;
};

// Keeps the id and looks the session up again on each call that needs it. Edits therefore show
// through an existing object, and after removal its calls fail as disconnected.
class SimSessionObject : public MediaSession {
 public:
  SimSessionObject(std::shared_ptr<SimMedia> media, uint32_t id) : media_(std::move(media)), id_(id) {}

  Result<std::u16string> source_app_user_model_id() override {
    auto s = get("SourceAppUserModelId");
    if (!s) return fail(s.error());
    return utf8_to_utf16(s->app_id);
  }
  // Its number in the world, which no later session takes.
  std::string instance_id() override { return std::to_string(id_); }
  Result<PlaybackStatus> playback_status() override {
    auto s = get("GetPlaybackInfo");
    if (!s) return fail(s.error());
    return s->status;
  }
  Result<TimelineProperties> timeline_properties() override {
    auto s = get("GetTimelineProperties");
    if (!s) return fail(s.error());
    TimelineProperties t;
    t.end_time = int64_t(s->duration_secs * kTicksPerSecond);
    // This is the position as of updated_at, not as of now; a reader has to add the time played
    // since. At 10,000,000 ticks per second, 12.5 s becomes 125,000,000.
    t.position = int64_t(s->position_secs * kTicksPerSecond);
    t.last_updated_time = s->updated_at;
    return t;
  }
  Result<AsyncOp<std::shared_ptr<MediaProperties>>> try_get_media_properties_async() override {
    auto s = get("TryGetMediaPropertiesAsync");
    if (!s) return fail(s.error());
    std::shared_ptr<MediaProperties> props = std::make_shared<SimProperties>(media_, *s);
    return answer<std::shared_ptr<MediaProperties>>(*media_, s->hung, props);
  }
  Result<AsyncOp<bool>> try_toggle_play_pause_async() override { return transport("TryTogglePlayPauseAsync", 0); }
  Result<AsyncOp<bool>> try_skip_next_async() override { return transport("TrySkipNextAsync", 0); }
  Result<AsyncOp<bool>> try_skip_previous_async() override { return transport("TrySkipPreviousAsync", 0); }
  Result<AsyncOp<bool>> try_change_playback_position_async(int64_t position) override {
    return transport("TryChangePlaybackPositionAsync", position);
  }

 private:
  Result<SimSession> get(const std::string& call) {
    // Has to come before the lookup, because it may apply a timeline change that removes or edits
    // this very session.
    if (auto s = media_->check(call); !s) return fail(s.error());
    auto s = media_->session_for(id_);
    if (!s) return fail(disconnected());
    return *s;
  }
  Result<AsyncOp<bool>> transport(const std::string& call, int64_t position) {
    auto s = get(call);
    if (!s) return fail(s.error());
    // The request is carried out inside the produced answer, so on a hung session nothing changes
    // until answer_hung(). It captures the id, not the session: if that has been removed by then,
    // the answer is false.
    return answer_with<bool>(*media_, s->hung, [media = media_, id = id_, call, position] {
      return Result<bool>(media->transport(id, call, position));
    });
  }

  std::shared_ptr<SimMedia> media_;
  uint32_t id_;
};

class SimSessionList : public MediaSessionList {
 public:
  // The ids are fixed when the list is made. An entry whose session is removed later can still be
  // fetched, but the calls on it that look up the session then fail.
  SimSessionList(std::shared_ptr<SimMedia> media, std::vector<uint32_t> ids) : media_(std::move(media)), ids_(std::move(ids)) {}
  Result<std::shared_ptr<MediaSession>> get_at(uint32_t index) override {
    if (auto s = media_->check("GetAt"); !s) return fail(s.error());
    if (index >= ids_.size()) return fail(windows_error_text(E_BOUNDS, "The operation attempted to access data outside the valid range"));
    return std::shared_ptr<MediaSession>(std::make_shared<SimSessionObject>(media_, ids_[index]));
  }

 private:
  std::shared_ptr<SimMedia> media_;
  std::vector<uint32_t> ids_;
};

class SimManager : public MediaSessionManager {
 public:
  explicit SimManager(std::shared_ptr<SimMedia> media) : media_(std::move(media)) {}
  Result<std::shared_ptr<MediaSession>> get_current_session() override {
    if (auto s = media_->check("GetCurrentSession"); !s) return fail(s.error());
    uint32_t id = media_->current_id();
    // set_current() accepts any id, so one that names no session is treated like 0: a success with
    // a null session.
    if (id == 0 || !media_->session_for(id)) return std::shared_ptr<MediaSession>();
    return std::shared_ptr<MediaSession>(std::make_shared<SimSessionObject>(media_, id));
  }
  Result<std::shared_ptr<MediaSessionList>> get_sessions() override {
    if (auto s = media_->check("GetSessions"); !s) return fail(s.error());
    return std::shared_ptr<MediaSessionList>(std::make_shared<SimSessionList>(media_, media_->session_ids()));
  }

 private:
  std::shared_ptr<SimMedia> media_;
};

}  // namespace

SimMedia::SimMedia()
    : steady_([] { return Clock::now(); }),
      filetime_([] {
        auto since = std::chrono::system_clock::now().time_since_epoch();
        // Nanoseconds divided by 100 are FILETIME ticks, so one second gives 10,000,000. A system
        // clock set before 1970 counts as 1970.
        int64_t unix_ticks = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
        return kUnixEpochTicks + unix_ticks;
      }),
      loaded_at_(Clock::now()) {}

void SimMedia::use_clock(VirtualClock& clock) {
  std::lock_guard lock(mutex_);
  // The clock is captured by reference, so it must outlive every later use of this object's time.
  steady_ = [&clock] { return clock.now(); };
  filetime_ = [&clock] {
    return kVirtualBaseTicks + std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now().time_since_epoch()).count() / 100;
  };
  // Delays in the timeline now count from this moment. A start time from the old clock could not
  // be compared with the new one.
  loaded_at_ = clock.now();
  // The sessions' timelines go on from now on the new clock.
  for (auto& [id, session] : sessions_) session.updated_at = filetime_();
}

uint32_t SimMedia::add_session(SimSession s) {
  std::lock_guard lock(mutex_);
  // Zero stands for "not set", so a caller can supply a stamp of its own.
  if (s.updated_at == 0) s.updated_at = filetime_now_locked();
  // Ids start at 1 and are not reused after a removal. That keeps 0 free to mean no session, and
  // an old object can't end up on a newer session.
  uint32_t id = next_id_++;
  sessions_.emplace_back(id, std::move(s));
  return id;
}

void SimMedia::remove_session(uint32_t id) {
  std::lock_guard lock(mutex_);
  std::erase_if(sessions_, [&](const auto& p) { return p.first == id; });
  if (current_ == id) current_ = 0;
}

void SimMedia::edit_session(uint32_t id, const std::function<void(SimSession&)>& edit) {
  std::lock_guard lock(mutex_);
  // The callback runs under the mutex, which is recursive, so it may call back into this object.
  // It must not add or remove sessions, as that would invalidate this loop. An unknown id does
  // nothing.
  for (auto& [i, s] : sessions_)
    if (i == id) edit(s);
}

void SimMedia::set_current(uint32_t id) {
  std::lock_guard lock(mutex_);
  current_ = id;
}

void SimMedia::set_manager_hung(bool hung) {
  std::lock_guard lock(mutex_);
  manager_hung_ = hung;
}

void SimMedia::settle_locked(SimSession& s, int64_t now) {
  // At 10 s with 50,000,000 ticks passed, a playing session moves to 15 s, or to 12 s if that is
  // its duration. A duration of 0 sets no limit. A paused session, or a clock that went back, only
  // gets the new stamp.
  if (s.status == PlaybackStatus::Playing && now > s.updated_at) {
    s.position_secs += double(now - s.updated_at) / kTicksPerSecond;
    if (s.duration_secs > 0) s.position_secs = std::min(s.position_secs, s.duration_secs);
  }
  s.updated_at = now;
}

void SimMedia::play(uint32_t id) { settle_to(id, PlaybackStatus::Playing); }

void SimMedia::pause(uint32_t id) { settle_to(id, PlaybackStatus::Paused); }

void SimMedia::settle_to(uint32_t id, PlaybackStatus status) {
  std::lock_guard lock(mutex_);
  int64_t now = filetime_now_locked();
  edit_session(id, [&](SimSession& s) {
    // Must come before the new status is set: the time since the last stamp counts under the old
    // one, and pausing first would lose what was played.
    settle_locked(s, now);
    s.status = status;
  });
}

void SimMedia::change_track(uint32_t id, std::string title, std::string artist, std::string album,
                            double duration_secs) {
  std::lock_guard lock(mutex_);
  int64_t now = filetime_now_locked();
  // Status, thumbnail and playlist are kept. Moving the strings inside the callback is fine
  // because ids are unique, so it runs at most once.
  edit_session(id, [&](SimSession& s) {
    s.title = std::move(title);
    s.artist = std::move(artist);
    s.album = std::move(album);
    s.duration_secs = duration_secs;
    s.position_secs = 0;
    s.updated_at = now;
  });
}

void SimMedia::fail_call(const std::string& call, int times) {
  std::lock_guard lock(mutex_);
  if (times == 0) failures_.erase(call);
  else failures_[call] = times;
}

void SimMedia::answer_hung() {
  std::vector<std::function<void()>> held;
  {
    std::lock_guard lock(mutex_);
    // The list is swapped out and run without the lock, because the answers take the mutex again
    // and may start new operations. Those land in the fresh held_ and wait for the next
    // answer_hung().
    held.swap(held_);
  }
  for (auto& h : held) h();
}

void SimMedia::add_timeline(std::vector<TimedChange> changes) {
  std::lock_guard lock(mutex_);
  for (auto& c : changes) timeline_.push_back(std::move(c));
  // Sorted as a whole, since apply_timeline_locked() looks only at the front. Entries with equal
  // times keep the order in which they were added.
  std::stable_sort(timeline_.begin(), timeline_.end(), [](const auto& a, const auto& b) { return a.after < b.after; });
}

// No timer drives this: it runs from check(), so a due change takes effect at the next simulated
// call. Reading back with session() does not trigger it. A change due at 3 s but reached at 3.5 s
// is stamped with the later time.
void SimMedia::apply_timeline_locked() {
  if (timeline_.empty()) return;
  auto elapsed = steady_() - loaded_at_;
  while (!timeline_.empty() && elapsed >= timeline_.front().after) {
    auto change = std::move(timeline_.front());
    // Removed before it is applied, so that a change which itself leads back into check() does not
    // run a second time.
    timeline_.erase(timeline_.begin());
    change.apply(*this);
  }
}

std::optional<SimSession> SimMedia::session(uint32_t id) { return session_for(id); }

std::vector<std::string> SimMedia::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

size_t SimMedia::held_operations() const {
  std::lock_guard lock(mutex_);
  return held_.size();
}

int64_t SimMedia::filetime_now_locked() const { return filetime_(); }

int64_t SimMedia::filetime_now() const {
  std::lock_guard lock(mutex_);
  return filetime_();
}

Clock::time_point SimMedia::steady_now() const {
  std::lock_guard lock(mutex_);
  return steady_();
}

Result<AsyncOp<std::shared_ptr<MediaSessionManager>>> SimMedia::request_async() {
  if (auto s = check("RequestAsync"); !s) return fail(s.error());
  // shared_from_this() requires that this object is already owned by a shared_ptr; otherwise it
  // throws.
  std::shared_ptr<MediaSessionManager> manager = std::make_shared<SimManager>(shared_from_this());
  return answer<std::shared_ptr<MediaSessionManager>>(*this, manager_hung(), manager);
}

Status SimMedia::check(const std::string& call) {
  std::lock_guard lock(mutex_);
  apply_timeline_locked();
  auto it = failures_.find(call);
  if (it == failures_.end()) return ok();
  // With a count of 2, the first call leaves 1 and fails, the second reaches 0, drops the entry
  // and still fails, and the third succeeds. A negative count is never lowered, so it fails until
  // cleared.
  if (it->second > 0 && --it->second == 0) failures_.erase(it);
  return fail(windows_error_text(E_FAIL, "Unspecified error"));
}

std::optional<SimSession> SimMedia::session_for(uint32_t id) {
  std::lock_guard lock(mutex_);
  for (auto& [i, s] : sessions_)
    if (i == id) return s;
  return std::nullopt;
}

std::vector<uint32_t> SimMedia::session_ids() {
  std::lock_guard lock(mutex_);
  std::vector<uint32_t> ids;
  for (auto& [i, s] : sessions_) ids.push_back(i);
  return ids;
}

uint32_t SimMedia::current_id() {
  std::lock_guard lock(mutex_);
  return current_;
}

bool SimMedia::manager_hung() {
  std::lock_guard lock(mutex_);
  return manager_hung_;
}

void SimMedia::log(std::string line) {
  std::lock_guard lock(mutex_);
  calls_.push_back(std::move(line));
}

void SimMedia::hold(std::function<void()> answer) {
  std::lock_guard lock(mutex_);
  held_.push_back(std::move(answer));
}

bool SimMedia::transport(uint32_t id, const std::string& what, int64_t position) {
  std::lock_guard lock(mutex_);
  int64_t now = filetime_now_locked();
  for (auto& [i, s] : sessions_) {
    if (i != id) continue;
    // Recorded before the refusal check, so calls() lists refused requests too. Only a position
    // change carries its ticks, as in "TryChangePlaybackPositionAsync spotify 300000000".
    calls_.push_back(what == "TryChangePlaybackPositionAsync" ? what + " " + s.app_id + " " + std::to_string(position)
                                                              : what + " " + s.app_id);
    if (s.refuses) return false;
    // Brings the position up to now under the old status, before a toggle changes it.
    settle_locked(s, now);
    if (what == "TryTogglePlayPauseAsync") {
      // Any status other than Playing turns into Playing.
      s.status = s.status == PlaybackStatus::Playing ? PlaybackStatus::Paused : PlaybackStatus::Playing;
    } else if (what == "TryChangePlaybackPositionAsync") {
      s.position_secs = double(position) / kTicksPerSecond;
    } else if (!s.playlist.empty()) {
      auto at = std::find(s.playlist.begin(), s.playlist.end(), s.title);
      size_t n = s.playlist.size();
      // A title that is not in the playlist counts as the first entry, so next then leads to the
      // second.
      size_t k = at == s.playlist.end() ? 0 : size_t(at - s.playlist.begin());
      // Both directions wrap around. With 3 titles, previous from 0 gives (0 + 2) % 3 = 2 and next
      // from 2 gives 0. Adding n before subtracting 1 keeps the unsigned value from going below
      // zero.
      k = what == "TrySkipNextAsync" ? (k + 1) % n : (k + n - 1) % n;
      s.title = s.playlist[k];
      s.position_secs = 0;
    }
    // Skipping with an empty playlist also answers true; the request is recorded and the position
    // settled, but the track stays.
    return true;
  }
  // Reached when the session has gone, which can happen between a hung request and its answer.
  // Nothing is recorded then.
  return false;
}

}  // namespace tarnel::platform::sim
