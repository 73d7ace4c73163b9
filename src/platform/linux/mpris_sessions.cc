/*
 * Turns the MPRIS players on a session bus into media sessions. The watcher hears names come and
 * go, asks for each owner's process, reads its properties and then keeps a table of players up to
 * date from their signals. Sessions are thin views that look into this table when asked, while a
 * properties object copies what it needs once. Signal handlers, replies and callers share the
 * table under one mutex, which is released before the watcher calls the bus. Bus callbacks hold
 * weak pointers, so a late reply finds nothing to change once the watcher or player is destroyed.
 */
#include "platform/linux/mpris_sessions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "common/utf16.h"
#include "platform/pending_operation.h"
#include "platform/linux/dbus_values.h"
#include "platform/linux/mpris_art.h"
#include "platform/linux/mpris_identity.h"
#include "platform/linux/proc_processes.h"

namespace tarnel::platform::linux_desktop {

namespace {

using Clock = std::chrono::steady_clock;

// Ends in a dot, unlike the interface name below, so that what follows it is the player's own part
// of the name.
constexpr const char* kPrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kObject = "/org/mpris/MediaPlayer2";
constexpr const char* kRootIface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerIface = "org.mpris.MediaPlayer2.Player";
// A title, artist or address longer than this is cut: it comes from another
// program and ends up in every round's payload.
constexpr size_t kMaxText = 4096;
// Added to a Unix time counted in 100 ns ticks to give the time scale of filetime_now.
constexpr int64_t kUnixEpochTicks = 116444736000000000;

// The bare prefix is refused: org.mpris.MediaPlayer2.mpv passes, org.mpris.MediaPlayer2. with
// nothing after the dot does not.
bool is_player_name(const std::string& name) { return name.starts_with(kPrefix) && name.size() > std::strlen(kPrefix); }

// Cut at a character boundary (GDBus hands over valid UTF-8).
std::string bounded(std::string s) { return utf8_prefix(std::move(s), kMaxText); }

// Object paths are taken too, since a track id may be sent as one. A value of any other type reads
// as empty text, so callers need no error path.
std::string string_of(const Variant& v) {
  if (v.is(G_VARIANT_TYPE_STRING) || v.is(G_VARIANT_TYPE_OBJECT_PATH))
    return bounded(g_variant_get_string(v.get(), nullptr));
  return {};
}

// xesam:artist is a list; some players send one string.
std::string artists_of(const Variant& v) {
  if (v.is(G_VARIANT_TYPE_STRING)) return string_of(v);
  if (!v.is(G_VARIANT_TYPE_STRING_ARRAY)) return {};
  std::string out;
  // Stops joining once the text has reached the limit, so a huge list costs no more than its
  // useful part. The last name may overshoot, which the final cut takes care of. The list "A", "",
  // "B" gives "A, B".
  for (size_t i = 0, n = g_variant_n_children(v.get()); i < n && out.size() < kMaxText; ++i) {
    std::string one = string_of(v.child(i));
    if (one.empty()) continue;
    if (!out.empty()) out += ", ";
    out += one;
  }
  return bounded(std::move(out));
}

// Negative times become 0, so positions and lengths taken through here can be added and multiplied
// by 10 without a check of their own.
int64_t clamped_time(int64_t us) { return std::clamp<int64_t>(us, 0, kMaxPlayerTimeUs); }

// Microseconds, within 0..kMaxPlayerTimeUs; players disagree on the integer
// type.
std::optional<int64_t> micros_of(const Variant& v) {
  if (v.is(G_VARIANT_TYPE_INT64)) return clamped_time(g_variant_get_int64(v.get()));
  // Limited while still unsigned: a value above the int64 range would turn negative in the cast
  // and end up as 0 instead of the maximum.
  if (v.is(G_VARIANT_TYPE_UINT64))
    return clamped_time(int64_t(std::min<uint64_t>(g_variant_get_uint64(v.get()), kMaxPlayerTimeUs)));
  if (v.is(G_VARIANT_TYPE_INT32)) return clamped_time(g_variant_get_int32(v.get()));
  if (v.is(G_VARIANT_TYPE_UINT32)) return clamped_time(g_variant_get_uint32(v.get()));
  if (v.is(G_VARIANT_TYPE_DOUBLE)) {
    double d = g_variant_get_double(v.get());
    // Tested before the clamp, which lets NaN through; converting NaN to an integer is undefined.
    // The clamp then does the same service for infinities and huge values.
    if (std::isnan(d)) return std::nullopt;
    return clamped_time(int64_t(std::clamp(d, 0.0, double(kMaxPlayerTimeUs))));
  }
  return std::nullopt;
}

// An unknown word gives no status, and apply_player then leaves the former one in place.
std::optional<PlaybackStatus> status_of(const std::string& s) {
  if (s == "Playing") return PlaybackStatus::Playing;
  if (s == "Paused") return PlaybackStatus::Paused;
  if (s == "Stopped") return PlaybackStatus::Stopped;
  return std::nullopt;
}

// The system clock in 100 ns ticks on the scale of kUnixEpochTicks. A clock set before 1970 counts
// as 1970; one second after it gives 116444736010000000.
int64_t filetime_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpochTicks + std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100);
}

}  // namespace

// ---- the players' state, kept from their signals ----

struct Player {
  // The owner is the connection's unique name. Signals are matched by it and calls are sent to it,
  // while bus_name only identifies the entry in the table. Once the entry is in the table, its
  // fields are read and written under the watcher's mutex.
  std::string bus_name, owner;
  PlayerIdentity who;
  std::string app_id;
  // Its process is not ours: until then its signals are not heard (the
  // reading after the check carries what they would have said).
  bool checked = false;
  bool read = false;  // the first reading of its status arrived
  PlaybackStatus status = PlaybackStatus::Opened;
  std::string title, artist, album, art_url, track_id;
  // Zero means the length is not known, and the position is then not capped by it.
  int64_t length_us = 0;
  // The position as it was at position_at; the two are set together, and position_now works out
  // the present one from them.
  int64_t position_us = 0;
  Clock::time_point position_at{};
  double rate = 1.0;
  uint64_t playing_order = 0;  // larger: started playing more recently
  // Set when the entry leaves the table and not cleared again. Sessions and replies may still hold
  // the player, and this is how they learn that it has left.
  bool gone = false;
  // The command sent and not answered yet; later ones are refused meanwhile.
  std::shared_ptr<PendingOperation<bool>> command_pending;
  // The address the kept picture was fetched from. A picture is used only while this equals the
  // address asked for, so a new track cannot show the old one's art.
  std::string art_cached_url;
  std::shared_ptr<const std::vector<uint8_t>> art_cached;
};

// Owns the table of players and is the one place that changes it. It must be held by a shared_ptr
// before start, because the callbacks are made from weak_from_this.
class MprisWatcher : public std::enable_shared_from_this<MprisWatcher> {
 public:
  MprisWatcher(std::shared_ptr<Bus> bus, OwnProcess ours) : bus_(std::move(bus)), ours_(std::move(ours)) {}

  void start();
  void stop();

  // Everything below reads or writes under mutex_.
  std::vector<std::shared_ptr<Player>> players() const {
    // A copy of the list, so callers can walk it without the lock while players come and go.
    std::lock_guard lock(mutex_);
    return players_;
  }
  std::shared_ptr<Player> current() const;
  // Runs fn on the player under mutex_ and returns its result. The mutex is not recursive: fn must
  // not call a method that locks, such as art_fetch or with itself; position_now is fine, as it
  // expects the lock to be held.
  template <typename Fn>
  auto with(const std::shared_ptr<Player>& p, Fn fn) const {
    std::lock_guard lock(mutex_);
    return fn(*p);
  }
  int64_t position_now(const Player& p) const;  // under mutex_

  void set_art_fetch(ArtFetch fetch) {
    std::lock_guard lock(mutex_);
    art_fetch_ = std::move(fetch);
  }
  // Handed out as a copy so that the fetch is started without the lock; its completion may call
  // keep_art, which takes it.
  ArtFetch art_fetch() const {
    std::lock_guard lock(mutex_);
    return art_fetch_;
  }
  // Replaces the former picture; streams already opened on that one share its bytes and go on
  // reading them.
  void keep_art(const std::shared_ptr<Player>& p, const std::string& url, std::shared_ptr<const std::vector<uint8_t>> b) {
    std::lock_guard lock(mutex_);
    p->art_cached_url = url;
    p->art_cached = std::move(b);
  }

  // A command to the player; the operation completes with the reply.
  AsyncOp<bool> command(const std::shared_ptr<Player>& p, const char* method, GVariant* params);

  // Art files being read now, shared with the threads that read them.
  const std::shared_ptr<std::atomic<int>> art_reads = std::make_shared<std::atomic<int>>(0);

 private:
  // Signal-thread handlers.
  void on_name_owner(const std::string& name, const std::string& old_owner, const std::string& new_owner);
  void on_properties(const std::string& sender, const Variant& params);
  void on_seeked(const std::string& sender, const Variant& params);
  void add_player(const std::string& name, const std::string& owner);
  void list_players();
  std::shared_ptr<Player> make_player(const std::string& name, const std::string& owner);  // under mutex_
  // Forgets every entry of `name`, in the table and among the waiting.
  void forget_name(const std::string& name);  // under mutex_
  // Gives free places to waiting names.
  void admit_waiting();
  // The owner's process, then the properties; an own player is dropped.
  void first_read(const std::shared_ptr<Player>& p);
  void drop(const std::shared_ptr<Player>& p);
  void read_player(const std::shared_ptr<Player>& p);
  void read_position(const std::shared_ptr<Player>& p);
  void apply_root(Player& p, const Variant& props);     // under mutex_
  void apply_player(Player& p, const Variant& props);   // under mutex_; whether position must be read again
  void set_status(Player& p, PlaybackStatus s);         // under mutex_
  std::shared_ptr<Player> by_owner(const std::string& owner) const;  // under mutex_

  std::shared_ptr<Bus> bus_;
  OwnProcess ours_;
  // The ids that stop hands back to the bus.
  std::vector<unsigned> subscriptions_;  // written by start/stop on the owning thread
  mutable std::mutex mutex_;
  // In order of appearance, at most kMaxPlayers, answered or not yet: a name
  // that does not answer its first read leaves, so silent names hold their
  // places for kPlayerReadLimitMs at most.
  std::vector<std::shared_ptr<Player>> players_;
  // Names (and owners) that came while the table was full, first come first
  // admitted; at most kMaxWaitingPlayers.
  std::deque<std::pair<std::string, std::string>> waiting_;
  // Numbers the starts of playback across all players; a player that has never played keeps order
  // 0.
  uint64_t playing_counter_ = 0;
  ArtFetch art_fetch_;
  bool reread_position_ = false;  // set by apply_player, read right after
};

// Registers the handlers before the first listing and ends with that listing, which waits for the
// bus. The properties of the players found arrive later, through asynchronous replies.
void MprisWatcher::start() {
  std::weak_ptr<MprisWatcher> weak = weak_from_this();
  subscriptions_.push_back(bus_->subscribe(
      "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
      [weak](const std::string&, const std::string&, const Variant& params) {
        auto self = weak.lock();
        // The shape is checked before the children are taken out, since a signal's arguments are
        // whatever its sender put in. The three strings are name, old owner and new owner.
        if (!self || !params.is(G_VARIANT_TYPE("(sss)"))) return;
        self->on_name_owner(string_of(params.child(0)), string_of(params.child(1)), string_of(params.child(2)));
      }));
  // No sender is named, because players are not known in advance. by_owner later picks out the
  // signals that belong to a player in the table.
  subscriptions_.push_back(bus_->subscribe(
      "", "org.freedesktop.DBus.Properties", "PropertiesChanged", kObject,
      [weak](const std::string& sender, const std::string&, const Variant& params) {
        if (auto self = weak.lock()) self->on_properties(sender, params);
      }));
  subscriptions_.push_back(bus_->subscribe("", kPlayerIface, "Seeked", kObject,
                                           [weak](const std::string& sender, const std::string&, const Variant& params) {
                                             if (auto self = weak.lock()) self->on_seeked(sender, params);
                                           }));
  // Subscribed first, listed second: a player that appears in between is
  // heard twice, and add_player keeps one. A bus that connects later (or
  // again) is listed then, on its signal thread.
  bus_->on_connect([weak] {
    if (auto self = weak.lock()) self->list_players();
  });
  list_players();
}

// Asks for each owner separately, because the table needs the unique name and the listing gives
// only the well-known one. A name that leaves between the two questions has no owner to report and
// is skipped.
void MprisWatcher::list_players() {
  auto names = bus_->list_names(kPlayerReadLimitMs);
  if (!names) return;
  for (const auto& name : *names) {
    if (!is_player_name(name)) continue;
    auto owner = bus_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                            g_variant_new("(s)", name.c_str()), kPlayerReadLimitMs);
    if (!owner || !owner->is(G_VARIANT_TYPE("(s)"))) continue;
    add_player(name, string_of(owner->child(0)));
  }
}

// Takes back the signal subscriptions only. Replies still under way are not cancelled; their weak
// pointers decide whether they still do anything.
void MprisWatcher::stop() {
  for (unsigned id : subscriptions_) bus_->unsubscribe(id);
  subscriptions_.clear();
}

// Must be called under mutex_. Players not yet checked are passed over, so a player of our own
// process tree cannot change anything before it is dropped.
std::shared_ptr<Player> MprisWatcher::by_owner(const std::string& owner) const {
  for (const auto& p : players_)
    if (p->owner == owner && p->checked) return p;
  return nullptr;
}

// Picks a playing player over one that is not, and among equals the one that started playing last.
// With A paused at order 5 and B playing at order 2, B wins; if B pauses, A does. On equal orders
// the earlier in the table stays. Players without a first reading do not count.
std::shared_ptr<Player> MprisWatcher::current() const {
  std::lock_guard lock(mutex_);
  std::shared_ptr<Player> best;
  for (const auto& p : players_) {
    if (!p->read) continue;
    bool playing = p->status == PlaybackStatus::Playing;
    bool best_playing = best && best->status == PlaybackStatus::Playing;
    if (!best || (playing && !best_playing) || (playing == best_playing && p->playing_order > best->playing_order))
      best = p;
  }
  return best;
}

// Extrapolates from the last known position while the player plays. From 10,000,000 us at rate
// 1.5, two seconds later gives 13,000,000; with a length of 12,000,000 the result is held at that.
// When paused, or at rate 0, the stored position is returned as it is.
int64_t MprisWatcher::position_now(const Player& p) const {
  int64_t pos = p.position_us;
  if (p.status == PlaybackStatus::Playing && p.rate > 0 && std::isfinite(p.rate)) {
    double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - p.position_at).count();
    pos = clamped_time(pos + int64_t(std::clamp(elapsed * p.rate, 0.0, double(kMaxPlayerTimeUs))));
  }
  if (p.length_us > 0) pos = std::min(pos, p.length_us);
  return std::max<int64_t>(pos, 0);
}

// Must be called under mutex_. A repeated status changes nothing, so a player that announces
// Playing again does not move ahead of one that started later. A real change also asks for a fresh
// position through reread_position_.
void MprisWatcher::set_status(Player& p, PlaybackStatus s) {
  if (p.status == s && p.read) return;
  // The position up to now stays, whatever the new status.
  p.position_us = position_now(p);
  // Comes after the line above and before the new status is stored: position_now needs the old
  // status and the old time to count what was played so far.
  p.position_at = Clock::now();
  if (s == PlaybackStatus::Playing) p.playing_order = ++playing_counter_;
  p.status = s;
  p.read = true;
  reread_position_ = true;
}

// Changes only what the message carries, then builds the app id again from everything known. A
// message with the desktop entry alone keeps the identity read before.
void MprisWatcher::apply_root(Player& p, const Variant& props) {
  if (auto v = props.lookup("Identity")) p.who.identity = string_of(v);
  if (auto v = props.lookup("DesktopEntry")) p.who.desktop_entry = string_of(v);
  p.app_id = bounded(player_app_id(p.who));
}

void MprisWatcher::apply_player(Player& p, const Variant& props) {
  if (auto v = props.lookup("Rate"); v.is(G_VARIANT_TYPE_DOUBLE)) {
    double r = g_variant_get_double(v.get());
    // A rate outside this range is ignored and the former one stays.
    if (std::isfinite(r) && r >= 0 && r <= 1000) {
      // The time played so far is settled at the old rate before the new one is stored; otherwise
      // the whole stretch since position_at would be counted again at the new speed.
      p.position_us = position_now(p);
      p.position_at = Clock::now();
      p.rate = r;
    }
  }
  // Metadata replaces the former set as a whole, so a track without artist or art does not keep
  // those of the track before.
  if (auto v = props.lookup("Metadata"); v.is(G_VARIANT_TYPE_VARDICT)) {
    std::string track = string_of(v.lookup("mpris:trackid"));
    std::string title = string_of(v.lookup("xesam:title"));
    // Compared before the new values are moved in. Either one differing counts as another track,
    // whose position the stored one says nothing about.
    if (track != p.track_id || title != p.title) reread_position_ = true;
    p.track_id = std::move(track);
    p.title = std::move(title);
    p.artist = artists_of(v.lookup("xesam:artist"));
    p.album = string_of(v.lookup("xesam:album"));
    p.art_url = string_of(v.lookup("mpris:artUrl"));
    p.length_us = micros_of(v.lookup("mpris:length")).value_or(0);
  }
  // Taken before the status, so that set_status starts from the position sent in the same message.
  // A value of no usable type leaves the old position.
  if (auto v = props.lookup("Position")) {
    if (auto us = micros_of(v)) {
      p.position_us = *us;
      p.position_at = Clock::now();
    }
  }
  if (auto v = props.lookup("PlaybackStatus")) {
    if (auto s = status_of(string_of(v))) set_status(p, *s);
  }
}

// The caller has made sure that there is room and that the name is not in the table yet. The entry
// is unchecked and unread, and goes by an app id made from its bus name alone until apply_root
// learns more.
std::shared_ptr<Player> MprisWatcher::make_player(const std::string& name, const std::string& owner) {
  auto p = std::make_shared<Player>();
  p->bus_name = name;
  p->owner = owner;
  p->who.bus_name = name;
  p->app_id = bounded(player_app_id(p->who));
  players_.push_back(p);
  return p;
}

// Marks the entries as gone besides removing them, for the replies and sessions that still hold
// them. It may free a place but does not fill it; that is left to the callers.
void MprisWatcher::forget_name(const std::string& name) {
  std::erase_if(players_, [&](const auto& q) {
    if (q->bus_name != name) return false;
    q->gone = true;
    return true;
  });
  std::erase_if(waiting_, [&](const auto& w) { return w.first == name; });
}

// The same name with the same owner is ignored, whether in the table or waiting. The same name
// with another owner replaces the old entry. With the table full the name waits, and with the
// waiting list full too it is not kept.
void MprisWatcher::add_player(const std::string& name, const std::string& owner) {
  std::shared_ptr<Player> p;
  {
    std::lock_guard lock(mutex_);
    for (const auto& q : players_)
      if (q->bus_name == name && q->owner == owner) return;
    for (const auto& w : waiting_)
      if (w.first == name && w.second == owner) return;
    forget_name(name);
    if (players_.size() >= kMaxPlayers) {
      if (waiting_.size() < kMaxWaitingPlayers) waiting_.emplace_back(name, owner);
      return;
    }
    p = make_player(name, owner);
  }
  first_read(p);
}

// Takes as many names as there are places in one go under the lock, and starts their first
// readings after it. Does nothing when the table is full or nobody waits.
void MprisWatcher::admit_waiting() {
  std::vector<std::shared_ptr<Player>> admitted;
  {
    std::lock_guard lock(mutex_);
    while (players_.size() < kMaxPlayers && !waiting_.empty()) {
      // Moves the pair into variables of its own, so the names outlive the pop_front that follows.
      auto [name, owner] = std::move(waiting_.front());
      waiting_.pop_front();
      admitted.push_back(make_player(name, owner));
    }
  }
  for (const auto& p : admitted) first_read(p);
}

// The gone flag makes a second call for the same player harmless. The lock ends before
// admit_waiting, which takes it again.
void MprisWatcher::drop(const std::shared_ptr<Player>& p) {
  {
    std::lock_guard lock(mutex_);
    if (p->gone) return;
    p->gone = true;
    std::erase(players_, p);
  }
  admit_waiting();
}

// Works in order: the owner's process id, then the checked flag, then the properties. The flag is
// set before the reading is sent so that no change falls between the two: what happens afterwards
// is heard as a signal.
void MprisWatcher::first_read(const std::shared_ptr<Player>& p) {
  std::weak_ptr<MprisWatcher> weak = weak_from_this();
  std::weak_ptr<Player> wp = p;
  bus_->call_async("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                   "GetConnectionUnixProcessID", g_variant_new("(s)", p->owner.c_str()), kPlayerReadLimitMs,
                   [weak, wp](Result<Variant> reply) {
                     auto self = weak.lock();
                     auto player = wp.lock();
                     if (!self || !player) return;
                     // A bus that cannot tell the process leaves the player in.
                     if (reply && reply->is(G_VARIANT_TYPE("(u)")) && self->ours_ &&
                         self->ours_(g_variant_get_uint32(reply->child(0).get()))) {
                       self->drop(player);
                       return;
                     }
                     self->with(player, [](Player& q) { return q.checked = true; });
                     self->read_player(player);
                   });
}

// Sends one GetAll for each of the two interfaces; the replies may come in either order. Only the
// player interface decides whether the player keeps its place: without the root one it merely goes
// by its bus name.
void MprisWatcher::read_player(const std::shared_ptr<Player>& p) {
  std::weak_ptr<MprisWatcher> weak = weak_from_this();
  std::weak_ptr<Player> wp = p;
  auto whole = [weak, wp](const char* iface) {
    return [weak, wp, iface](Result<Variant> reply) {
      auto self = weak.lock();
      auto player = wp.lock();
      if (!self || !player) return;
      bool player_iface = std::string_view(iface) == kPlayerIface;
      if (!reply || !reply->is(G_VARIANT_TYPE("(a{sv})"))) {
        // A name that does not answer its first reading as a player (in
        // time, or at all) gives its place to the next.
        if (player_iface && !self->with(player, [](Player& q) { return q.read; })) self->drop(player);
        return;
      }
      std::lock_guard lock(self->mutex_);
      // The player may have left while the question was under way; its entry is then not touched
      // any more.
      if (player->gone) return;
      if (!player_iface) self->apply_root(*player, reply->child(0));
      else {
        self->apply_player(*player, reply->child(0));
        // A player that publishes no status still counts as there, stopped.
        if (!player->read) self->set_status(*player, PlaybackStatus::Stopped);
        self->reread_position_ = false;  // GetAll carried it
      }
    };
  };
  // Asked of the owner the table knows: a new owner of the name is another
  // player, read on its own.
  bus_->call_async(p->owner, kObject, "org.freedesktop.DBus.Properties", "GetAll",
                   g_variant_new("(s)", kRootIface), kPlayerReadLimitMs, whole(kRootIface));
  bus_->call_async(p->owner, kObject, "org.freedesktop.DBus.Properties", "GetAll",
                   g_variant_new("(s)", kPlayerIface), kPlayerReadLimitMs, whole(kPlayerIface));
}

void MprisWatcher::read_position(const std::shared_ptr<Player>& p) {
  std::weak_ptr<MprisWatcher> weak = weak_from_this();
  std::weak_ptr<Player> wp = p;
  // Taken before the question is sent. If it was asked at 10.0 s, a Seeked at 10.2 s makes a reply
  // at 10.3 s stale. A position stored just before the question does not, as its time is not
  // later.
  auto asked = Clock::now();
  bus_->call_async(p->owner, kObject, "org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", kPlayerIface, "Position"), kPlayerReadLimitMs,
                   [weak, wp, asked](Result<Variant> reply) {
                     auto self = weak.lock();
                     auto player = wp.lock();
                     if (!self || !player || !reply || !reply->is(G_VARIANT_TYPE("(v)"))) return;
                     auto us = micros_of(reply->child(0).unboxed());
                     std::lock_guard lock(self->mutex_);
                     // A Seeked that came after the question knows better.
                     if (!us || player->gone || player->position_at > asked) return;
                     player->position_us = *us;
                     player->position_at = Clock::now();
                   });
}

// An empty old owner means the name is new, an empty new owner that it has left; with both set it
// changed hands. The new owner is added before the waiting names are let in, so that it can take
// the place its predecessor freed.
void MprisWatcher::on_name_owner(const std::string& name, const std::string& old_owner, const std::string& new_owner) {
  if (!is_player_name(name)) return;
  if (!old_owner.empty()) {
    std::lock_guard lock(mutex_);
    forget_name(name);
  }
  if (!new_owner.empty()) add_player(name, new_owner);
  admit_waiting();
}

void MprisWatcher::on_properties(const std::string& sender, const Variant& params) {
  if (!params.is(G_VARIANT_TYPE("(sa{sv}as)"))) return;
  std::string iface = string_of(params.child(0));
  Variant changed = params.child(1);
  bool invalidated = g_variant_n_children(params.child(2).get()) > 0;
  std::shared_ptr<Player> p;
  bool reread = false;
  {
    std::lock_guard lock(mutex_);
    p = by_owner(sender);
    if (!p) return;
    if (iface == kRootIface) apply_root(*p, changed);
    if (iface != kPlayerIface) return;
    // The flag belongs to the watcher, not to a player: it is cleared before the changes are
    // applied and copied out under the same lock, so that it speaks of this message only.
    reread_position_ = false;
    apply_player(*p, changed);
    reread = reread_position_;
    reread_position_ = false;
  }
  // Properties sent without values must be asked for.
  if (invalidated) read_player(p);
  else if (reread) read_position(p);
}

// Moving position_at on is what makes read_position discard an answer to a question asked before
// the seek.
void MprisWatcher::on_seeked(const std::string& sender, const Variant& params) {
  if (!params.is(G_VARIANT_TYPE("(x)"))) return;
  std::lock_guard lock(mutex_);
  auto p = by_owner(sender);
  if (!p) return;
  p->position_us = clamped_time(g_variant_get_int64(params.child(0).get()));
  p->position_at = Clock::now();
}

// Claims the player's single command slot and sends the method. The test and the claim happen
// under one lock, so two callers cannot both get through. A failed reply completes the operation
// as well, which frees the slot for the next command.
AsyncOp<bool> MprisWatcher::command(const std::shared_ptr<Player>& p, const char* method, GVariant* params) {
  auto op = std::make_shared<PendingOperation<bool>>();
  std::string refused;
  std::string owner = with(p, [&](Player& q) {
    if (q.gone) refused = "the player has left";
    else if (q.command_pending && q.command_pending->status() == AsyncStatus::Started)
      refused = "the player has not answered the previous command";
    else q.command_pending = op;
    return refused.empty() ? q.owner : std::string();
  });
  if (!refused.empty()) {
    // The parameters come with a floating reference that the bus call would have taken over. As no
    // call is made here, it is claimed and released at once, or it would leak.
    if (params) g_variant_unref(g_variant_ref_sink(params));
    op->complete(fail(refused));
    return op;
  }
  // Sent to the unique name: a player that restarted is another session.
  bus_->call_async(owner, kObject, kPlayerIface, method, params, kPlayerCommandLimitMs,
                   [op](Result<Variant> reply) {
                     if (reply) op->complete(true);
                     else op->complete(fail(reply.error()));
                   });
  return op;
}

// ---- the seam's objects ----

namespace {

// A stream over a picture held in memory, which it shares with the player's cache rather than
// copying. It keeps no read position, so each read starts at the first byte.
class BytesStream : public RandomAccessStream {
 public:
  explicit BytesStream(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  Result<uint64_t> size() override { return bytes_->size(); }
  Result<AsyncOp<std::vector<uint8_t>>> read_async(uint32_t capacity, uint32_t count) override {
    // The smallest of the three bounds the read: 5000 bytes with capacity 4096 and count 8192
    // gives 4096.
    size_t n = std::min<size_t>({bytes_->size(), capacity, count});
    return completed_operation<std::vector<uint8_t>>(std::vector<uint8_t>(bytes_->begin(), bytes_->begin() + n));
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

// Reads a local picture on a thread of its own and completes `op` there;
// refused at once while kMaxArtReads are under way.
void read_art_file_async(const std::shared_ptr<std::atomic<int>>& reads, const std::string& uri,
                         std::shared_ptr<PendingOperation<std::shared_ptr<RandomAccessStream>>> op) {
  // Counts first and looks at the former value, so two callers cannot both take the last free
  // place. A refused caller takes its own count back.
  if (reads->fetch_add(1) >= kMaxArtReads) {
    reads->fetch_sub(1);
    op->complete(fail(std::string("art files still being read")));
    return;
  }
  // The thread is detached and owns its counter, address and operation, so it can finish after the
  // watcher and the reference are gone.
  std::thread([reads, uri, op] {
    auto bytes = read_art_file(uri, kMaxArtBytes);
    // Given back before the operation completes, so whoever sees the result can already start the
    // next read.
    reads->fetch_sub(1);
    if (!bytes) op->complete(fail(bytes.error()));
    else
      op->complete(std::shared_ptr<RandomAccessStream>(
          std::make_shared<BytesStream>(std::make_shared<const std::vector<uint8_t>>(std::move(*bytes)))));
  }).detach();
}

// Opens the art of one address for one player. Failures of the fetch or the file reach the caller
// through the operation, not through the outer result.
class ArtReference : public StreamReference {
 public:
  ArtReference(std::shared_ptr<MprisWatcher> w, std::shared_ptr<Player> p, std::string url)
      : watcher_(std::move(w)), player_(std::move(p)), url_(std::move(url)) {}

  Result<AsyncOp<std::shared_ptr<RandomAccessStream>>> open_read_async() override {
    using Op = PendingOperation<std::shared_ptr<RandomAccessStream>>;
    auto op = std::make_shared<Op>();
    auto cached = watcher_->with(player_, [&](Player& p) {
      return p.art_cached_url == url_ ? p.art_cached : nullptr;
    });
    if (cached) {
      op->complete(std::shared_ptr<RandomAccessStream>(std::make_shared<BytesStream>(cached)));
      return AsyncOp<std::shared_ptr<RandomAccessStream>>(op);
    }
    std::string scheme = url_.substr(0, url_.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme == "file") {
      // Read again each time: the file may change under the same name.
      read_art_file_async(watcher_->art_reads, url_, op);
    } else if (scheme == "http" || scheme == "https") {
      auto fetch = watcher_->art_fetch();
      if (!fetch) {
        op->complete(fail(std::string("no web transport for art")));
      } else {
        std::weak_ptr<MprisWatcher> w = watcher_;
        std::weak_ptr<Player> wp = player_;
        // The completion owns the operation but only watches the watcher and player. If those have
        // gone by then, the picture is still delivered, just not kept.
        fetch(url_, kMaxArtBytes, [op, w, wp, url = url_](Result<std::vector<uint8_t>> body) {
          // An empty body is refused like an oversized one, and the size is measured here again
          // although the limit was passed to the fetch.
          if (!body || body->empty() || body->size() > kMaxArtBytes) {
            op->complete(fail(body ? std::string("art size out of bounds") : body.error()));
            return;
          }
          if (!is_picture(*body)) {
            op->complete(fail(std::string("art is not a picture")));
            return;
          }
          auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*body));
          auto self = w.lock();
          auto player = wp.lock();
          // Stored under the address that was asked for, not the player's present one, which may
          // have moved on to another track meanwhile.
          if (self && player) self->keep_art(player, url, bytes);
          op->complete(std::shared_ptr<RandomAccessStream>(std::make_shared<BytesStream>(bytes)));
        });
      }
    } else {
      op->complete(fail("art address not supported: " + scheme));
    }
    return AsyncOp<std::shared_ptr<RandomAccessStream>>(op);
  }

 private:
  std::shared_ptr<MprisWatcher> watcher_;
  std::shared_ptr<Player> player_;
  std::string url_;
};

// A snapshot taken under a single lock, so that title, artist, album and art address belong
// together even if the track changes while they are being read.
class Properties : public MediaProperties {
 public:
  Properties(std::shared_ptr<MprisWatcher> w, std::shared_ptr<Player> p) : watcher_(std::move(w)), player_(std::move(p)) {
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
    // No art address gives a null reference, not an error.
    if (art_url_.empty()) return std::shared_ptr<StreamReference>();
    return std::shared_ptr<StreamReference>(std::make_shared<ArtReference>(watcher_, player_, art_url_));
  }

 private:
  std::shared_ptr<MprisWatcher> watcher_;
  std::shared_ptr<Player> player_;
  std::string title_, artist_, album_, art_url_;
};

// Holds a player by pointer and asks the watcher on each call, so its answers follow the player.
// It may outlive the player's place in the table, after which commands are refused.
class Session : public MediaSession {
 public:
  Session(std::shared_ptr<MprisWatcher> w, std::shared_ptr<Player> p) : watcher_(std::move(w)), player_(std::move(p)) {}

  Result<std::u16string> source_app_user_model_id() override {
    return utf8_to_utf16(watcher_->with(player_, [](Player& p) { return p.app_id; }));
  }
  Result<PlaybackStatus> playback_status() override {
    // A player that has left reads as closed, whatever its last status was.
    return watcher_->with(player_, [](Player& p) { return p.gone ? PlaybackStatus::Closed : p.status; });
  }
  Result<TimelineProperties> timeline_properties() override {
    return watcher_->with(player_, [&](Player& p) {
      TimelineProperties t;
      // Microseconds become 100 ns ticks: a three minute track of 180,000,000 us ends at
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
  // The position comes in 100 ns ticks and is sent in microseconds, the remainder of the division
  // being dropped.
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

// A fixed list: players that come later are not in it, and those that leave stay in it as closed
// sessions.
class SessionList : public MediaSessionList {
 public:
  explicit SessionList(std::vector<std::shared_ptr<MediaSession>> s) : sessions_(std::move(s)) {}
  Result<std::shared_ptr<MediaSession>> get_at(uint32_t index) override {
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
    // Having no player that has been read is a normal state, told by a null session.
    auto p = watcher_->current();
    if (!p) return std::shared_ptr<MediaSession>();
    return std::shared_ptr<MediaSession>(std::make_shared<Session>(watcher_, p));
  }
  Result<std::shared_ptr<MediaSessionList>> get_sessions() override {
    std::vector<std::shared_ptr<MediaSession>> out;
    // Works over a copy of the table and locks for each player anew. Those without a first reading
    // are left out, as they have no status to show yet.
    for (auto& p : watcher_->players())
      if (watcher_->with(p, [](Player& q) { return q.read; })) out.push_back(std::make_shared<Session>(watcher_, p));
    return std::shared_ptr<MediaSessionList>(std::make_shared<SessionList>(std::move(out)));
  }

 private:
  std::shared_ptr<MprisWatcher> watcher_;
};

}  // namespace

MprisSessions::MprisSessions(std::shared_ptr<MprisWatcher> watcher) : watcher_(std::move(watcher)) {}

// The subscriptions end here even if sessions handed out earlier keep the watcher itself alive.
MprisSessions::~MprisSessions() { watcher_->stop(); }

// Our process id is taken once, when the function is made; the process table is looked at anew for
// each question.
OwnProcess own_process_tree() {
  return [self = uint32_t(::getpid())](uint32_t pid) { return ProcProcesses().descends_from(pid, self); };
}

// Fails only without a bus. The listing is done inside start, but a player shows up as a session
// only after its first reading has arrived.
Result<std::shared_ptr<MprisSessions>> MprisSessions::open(std::shared_ptr<Bus> bus, OwnProcess ours) {
  if (!bus) return fail(std::string("no session bus"));
  auto watcher = std::make_shared<MprisWatcher>(std::move(bus), std::move(ours));
  watcher->start();
  return std::shared_ptr<MprisSessions>(new MprisSessions(std::move(watcher)));
}

// Applies to art opened from now on; a fetch already started goes on with the one it has.
void MprisSessions::set_art_fetch(ArtFetch fetch) { watcher_->set_art_fetch(std::move(fetch)); }

Result<AsyncOp<std::shared_ptr<MediaSessionManager>>> MprisSessions::request_async() {
  return completed_operation<std::shared_ptr<MediaSessionManager>>(std::make_shared<Manager>(watcher_));
}

// Counts the players still waiting for their first reading too, so it can be larger than the list
// of sessions.
size_t MprisSessions::player_count() const { return watcher_->players().size(); }

}  // namespace tarnel::platform::linux_desktop
