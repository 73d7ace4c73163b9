/*
 * Presents the watcher's players as the platform's media sessions. The manager wraps players in
 * sessions; a session reads its player through the watcher's with() on each call, and sends
 * commands through the watcher. Track texts are the exception: they are copied once, when the
 * properties are asked for. These objects share ownership of the watcher, and those of one player
 * also of that player, so they can still be asked after the player has gone.
 */
#include "platform/linux/media/mpris_adapters.h"

#include <algorithm>

#include "common/utf16.h"
#include "platform/linux/media/mpris_art_stream.h"

namespace tarnel::platform::linux_desktop {

namespace {

// The 100 ns ticks between the start of 1601, where FILETIME counts from, and that of 1970:
// 11,644,473,600 s times 10,000,000.
constexpr int64_t kUnixEpochTicks = 116444736000000000;

int64_t filetime_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // Nanoseconds over 100 give ticks: one second after the Unix epoch adds 10,000,000. A clock set
  // before 1970 counts as the epoch itself.
  return kUnixEpochTicks + std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

class Properties : public MediaProperties {
 public:
  Properties(std::shared_ptr<MprisWatcher> w, std::shared_ptr<Player> p) : watcher_(std::move(w)), player_(std::move(p)) {
    // All four are copied in one visit, so that a later track change cannot pair one track's title
    // with another's artist or art. The 0 is only there to give the callback a value to return.
    watcher_->with(player_, [&](Player& q) {
      title_ = q.title;
      artist_ = q.artist;
      album_ = q.album;
      art_url_ = q.art_url;
      return 0;
    });
  }
  Result<std::u16string> title() override { return utf8_to_utf16(title_); }
  Result<std::u16string> artist() override { return utf8_to_utf16(artist_); }
  Result<std::u16string> album_title() override { return utf8_to_utf16(album_); }
  Result<std::shared_ptr<StreamReference>> thumbnail() override {
    // No art is a success holding a null pointer, not an error, so callers must check both.
    if (art_url_.empty()) return std::shared_ptr<StreamReference>();
    return art_reference(watcher_, player_, art_url_);
  }

 private:
  std::shared_ptr<MprisWatcher> watcher_;
  std::shared_ptr<Player> player_;
  std::string title_, artist_, album_, art_url_;
};

class Session : public MediaSession {
 public:
  Session(std::shared_ptr<MprisWatcher> w, std::shared_ptr<Player> p) : watcher_(std::move(w)), player_(std::move(p)) {}

  Result<std::u16string> source_app_user_model_id() override {
    return utf8_to_utf16(watcher_->with(player_, [](Player& p) { return p.app_id; }));
  }
  // The bus never gives a unique name twice.
  std::string instance_id() override { return watcher_->with(player_, [](Player& p) { return p.owner; }); }
  Result<PlaybackStatus> playback_status() override {
    // `gone` outranks the last status the player reported: one that left while playing reads as
    // Closed.
    return watcher_->with(player_, [](Player& p) { return p.gone ? PlaybackStatus::Closed : p.status; });
  }
  Result<TimelineProperties> timeline_properties() override {
    return watcher_->with(player_, [&](Player& p) {
      TimelineProperties t;
      // Microseconds to 100 ns ticks: a track of 180,000,000 us (three minutes) becomes
      // 1,800,000,000.
      t.end_time = p.length_us * 10;
      t.position = watcher_->position_now(p) * 10;
      t.last_updated_time = filetime_now();  // the position above is as of now
      return t;
    });
  }
  Result<AsyncOp<std::shared_ptr<MediaProperties>>> try_get_media_properties_async() override {
    return completed_operation<std::shared_ptr<MediaProperties>>(std::make_shared<Properties>(watcher_, player_));
  }
  Result<AsyncOp<bool>> try_toggle_play_pause_async() override {
    return watcher_->command(player_, "PlayPause", nullptr);
  }
  Result<AsyncOp<bool>> try_skip_next_async() override { return watcher_->command(player_, "Next", nullptr); }
  Result<AsyncOp<bool>> try_skip_previous_async() override { return watcher_->command(player_, "Previous", nullptr); }
  // `position` is in 100 ns ticks and the player takes microseconds, so the division drops any
  // remainder: 25 ticks become 2 us.
  Result<AsyncOp<bool>> try_change_playback_position_async(int64_t position) override {
    std::string track = watcher_->with(player_, [](Player& p) { return p.track_id; });
    // SetPosition names the track it means; without an id the player cannot
    // tell, and the request is refused rather than guessed.
    if (track.empty() || !g_variant_is_object_path(track.c_str())) return completed_operation<bool>(false);
    return watcher_->command(player_, "SetPosition", g_variant_new("(ox)", track.c_str(), position / 10));
  }

 private:
  std::shared_ptr<MprisWatcher> watcher_;
  std::shared_ptr<Player> player_;
};

class SessionList : public MediaSessionList {
 public:
  explicit SessionList(std::vector<std::shared_ptr<MediaSession>> s) : sessions_(std::move(s)) {}
  Result<std::shared_ptr<MediaSession>> get_at(uint32_t index) override {
    // An empty list refuses every index, 0 included.
    if (index >= sessions_.size()) return fail(std::string("index out of range"));
    return sessions_[index];
  }

 private:
  std::vector<std::shared_ptr<MediaSession>> sessions_;
};

class Manager : public MediaSessionManager {
 public:
  explicit Manager(std::shared_ptr<MprisWatcher> w) : watcher_(std::move(w)) {}
  Result<std::shared_ptr<MediaSession>> get_current_session() override {
    auto p = watcher_->current();
    // No current player is a success with a null session.
    if (!p) return std::shared_ptr<MediaSession>();
    // A new object is made on each call, so two sessions of one player differ as pointers;
    // instance_id() tells whether they are the same.
    return std::shared_ptr<MediaSession>(std::make_shared<Session>(watcher_, p));
  }
  Result<std::shared_ptr<MediaSessionList>> get_sessions() override {
    std::vector<std::shared_ptr<MediaSession>> out;
    // Players whose `read` is not yet set are left out. The result is a snapshot: players that
    // come later appear only in the next call's list.
    for (auto& p : watcher_->players())
      if (watcher_->with(p, [](Player& q) { return q.read; })) out.push_back(std::make_shared<Session>(watcher_, p));
    return std::shared_ptr<MediaSessionList>(std::make_shared<SessionList>(std::move(out)));
  }

 private:
  std::shared_ptr<MprisWatcher> watcher_;
};

}  // namespace

std::shared_ptr<MediaSessionManager> mpris_session_manager(std::shared_ptr<MprisWatcher> watcher) {
  return std::make_shared<Manager>(std::move(watcher));
}

}  // namespace tarnel::platform::linux_desktop
