/*
 * Keeps a table of media players found on the session's bus and follows them through signals and
 * asynchronous reads. A name enters through add_name, either from a listing or from an ownership
 * signal; its process is checked, then its properties are read, and from then on signals update
 * it. When the table is full a newcomer waits, and a player whose first read fails rests before it
 * queues again. One non-recursive mutex guards the table and both queues, so calls on the bus are
 * made after releasing it. Reply handlers hold weak pointers and look at the gone flag, because a
 * player can leave while a question is under way.
 */
#include "platform/linux/media/mpris_watcher.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>

#include "platform/linux/media/mpris_values.h"
#include "platform/windows_error.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr const char* kPlayerNamePrefix = "org.mpris.MediaPlayer2.";
constexpr const char* kObject = "/org/mpris/MediaPlayer2";
constexpr const char* kRootIface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerIface = "org.mpris.MediaPlayer2.Player";

// The bare prefix with nothing after it does not count, and neither does a name without the final
// dot.
bool is_player_name(const std::string& name) { return name.starts_with(kPlayerNamePrefix) && name.size() > std::strlen(kPlayerNamePrefix); }

// The rest after the nth failed first reading: doubling from the first rest
// up to the longest.
Clock::duration rest_after(int failures) {
  // Failure 1 shifts by 0 and failure 3 by 2, four times the first rest. The clamp keeps the shift
  // count within 0..20 however often a player has failed; the cap on the next line then limits the
  // result.
  int64_t ms = int64_t(kFirstReadRestFirstMs) << std::clamp(failures - 1, 0, 20);
  return std::chrono::milliseconds(std::min<int64_t>(ms, kFirstReadRestMaxMs));
}

}  // namespace

// The object must already be owned by a shared_ptr, or weak_from_this yields an empty pointer and
// every handler returns at once. The handlers hold it weakly, so a subscription does not keep the
// watcher alive.
void MprisWatcher::start() {
  std::weak_ptr<MprisWatcher> weak = weak_from_this();
  subscriptions_.push_back(bus_->subscribe(
      "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
      [weak](const std::string&, const std::string&, const Variant& params) {
        auto self = weak.lock();
        // The three strings are the name, its old owner and its new owner; an empty owner means
        // there was none or there is none now.
        if (!self || !params.is(G_VARIANT_TYPE("(sss)"))) return;
        self->on_name_owner(string_of(params.child(0)), string_of(params.child(1)), string_of(params.child(2)));
      }));
  // The empty sender subscribes to every connection, since players are not known in advance. The
  // handler then finds the player by the unique name of the sender.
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
  // heard twice, and add_name keeps one. A bus that connects later (or
  // again) is listed then, on its signal thread.
  bus_->on_connect([weak] {
    if (auto self = weak.lock()) self->list_players();
  });
  list_players();
}

void MprisWatcher::list_players() {
  // Who was known before: after a new connection, any of them the listing
  // lacks left while nobody was listening, and what the others said in the
  // gap was not heard either.
  std::vector<std::pair<std::string, std::string>> known;  // owner, name
  {
    // Copied before the listing is asked for: a player that a signal adds meanwhile is not in
    // known, so its absence from the listing cannot remove it.
    std::lock_guard lock(mutex_);
    known = owned_names();
  }
  auto names = bus_->list_names(kPlayerReadLimitMs);
  // Without a listing nothing can be concluded about who left, so the table stays as it is.
  if (!names) return;
  std::set<std::pair<std::string, std::string>> listed;
  // A name whose owner could not be asked is left as it was: one that left
  // meanwhile is heard leaving on this connection.
  std::set<std::string> unasked;
  for (const auto& name : *names) {
    if (!is_player_name(name)) continue;
    auto owner = bus_->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                            g_variant_new("(s)", name.c_str()), kPlayerReadLimitMs);
    if (!owner || !owner->is(G_VARIANT_TYPE("(s)"))) {
      unasked.insert(name);
      continue;
    }
    std::string who = string_of(owner->child(0));
    // Owner and name are compared as a pair. If a name passed from :1.5 to :1.9, the listing lacks
    // (:1.5, name), and the old owner loses it below while the new one keeps it.
    listed.emplace(who, name);
    add_name(name, who);
  }
  std::vector<std::shared_ptr<Player>> stayed;
  {
    std::lock_guard lock(mutex_);
    std::set<std::string> owners;
    for (const auto& [owner, name] : known) {
      if (listed.contains({owner, name}) || unasked.contains(name)) owners.insert(owner);
      else forget_name(name, owner);
    }
    // Players not yet checked are left out, because first_read reads them once the check is done.
    for (const auto& p : players_)
      if (p->checked && owners.contains(p->owner)) stayed.push_back(p);
  }
  for (const auto& p : stayed) read_player(p);
  admit_waiting();
}

void MprisWatcher::stop() {
  for (unsigned id : subscriptions_) bus_->unsubscribe(id);
  subscriptions_.clear();
}

// Unchecked players are not found, so signals from them are ignored until first_read has ruled out
// our own process.
std::shared_ptr<Player> MprisWatcher::by_owner(const std::string& owner) const {
  for (const auto& p : players_)
    if (p->owner == owner && p->checked) return p;
  return nullptr;
}

// Picks the player to show, or null if none has been read. A playing one beats the rest; among
// equals the one that started playing last wins, and on a tie the earlier in the table stays. With
// A paused at order 3 and B playing at order 2, B is chosen; once B pauses, A is, as 3 > 2.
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

// Works out the position from the last known one instead of asking the player. With 10 s stored,
// rate 2 and 3 s gone by, the result is 16 s, or 15 s if the track is that long. A length of 0
// means unknown and sets no cap.
int64_t MprisWatcher::position_now(const Player& p) const {
  int64_t pos = p.position_us;
  if (p.status == PlaybackStatus::Playing && p.rate > 0 && std::isfinite(p.rate)) {
    double elapsed = std::chrono::duration<double, std::micro>(Clock::now() - p.position_at).count();
    // The product is clamped while still a double, so that the cast stays in range; the sum of two
    // values up to the limit fits in 64 bits.
    pos = clamped_time(pos + int64_t(std::clamp(elapsed * p.rate, 0.0, double(kMaxPlayerTimeUs))));
  }
  if (p.length_us > 0) pos = std::min(pos, p.length_us);
  return std::max<int64_t>(pos, 0);
}

// Must take the position before it changes the status: position_now only counts elapsed time under
// Playing, so after a switch to Paused the time played since position_at would be lost.
void MprisWatcher::set_status(Player& p, PlaybackStatus s) {
  // A repeated Playing must not give the player a newer playing_order. The first status goes
  // through regardless, since it is what sets read.
  if (p.status == s && p.read) return;
  // The position up to now stays, whatever the new status.
  p.position_us = position_now(p);
  p.position_at = Clock::now();
  if (s == PlaybackStatus::Playing) p.playing_order = ++playing_counter_;
  p.status = s;
  p.read = true;
  // The position kept above is only an estimate, so on_properties asks the player for the exact
  // one.
  reread_position_ = true;
}

// Only the properties present are replaced, as a change signal may carry just one of them. The id
// is derived anew from everything known so far.
void MprisWatcher::apply_root(Player& p, const Variant& props) {
  if (auto v = props.lookup("Identity")) p.who.identity = string_of(v);
  if (auto v = props.lookup("DesktopEntry")) p.who.desktop_entry = string_of(v);
  p.app_id = bounded(player_app_id(p.who));
}

// Serves both a full reading and a change signal, so an absent property leaves its field alone. It
// may raise reread_position_, which the caller has to clear or act on under the same lock.
void MprisWatcher::apply_player(Player& p, const Variant& props) {
  if (auto v = props.lookup("Rate"); v.is(G_VARIANT_TYPE_DOUBLE)) {
    double r = g_variant_get_double(v.get());
    if (std::isfinite(r) && r >= 0 && r <= 1000) {
      // Time already played is settled at the old rate before the new one applies. With 10 s
      // stored, rate 1 and 4 s gone by, the base becomes 14 s; one second later at rate 2 the
      // position is 16 s. Without this step the whole span would be counted at the new rate.
      p.position_us = position_now(p);
      p.position_at = Clock::now();
      p.rate = r;
    }
  }
  // Metadata replaces the former set as a whole, so nothing of the previous track remains.
  if (auto v = props.lookup("Metadata"); v.is(G_VARIANT_TYPE_VARDICT)) {
    std::string track = string_of(v.lookup("mpris:trackid"));
    std::string title = string_of(v.lookup("xesam:title"));
    // The stored position belongs to the previous track. Either field can reveal the change,
    // because some tracks share a title and some players may keep one id.
    if (track != p.track_id || title != p.title) reread_position_ = true;
    p.track_id = std::move(track);
    p.title = std::move(title);
    p.artist = artists_of(v.lookup("xesam:artist"));
    p.album = string_of(v.lookup("xesam:album"));
    p.art_url = string_of(v.lookup("mpris:artUrl"));
    // An unusable length becomes 0, which position_now takes as unknown.
    p.length_us = micros_of(v.lookup("mpris:length")).value_or(0);
  }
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

// The candidate needs at least one name, since the first becomes bus_name. Its count of failed
// reads comes along, so that another failure earns a longer rest. The caller still has to start
// first_read, after unlocking.
std::shared_ptr<Player> MprisWatcher::make_player(PlayerCandidate c) {
  auto p = std::make_shared<Player>();
  p->owner = std::move(c.owner);
  p->names = std::move(c.names);
  p->failed_reads = c.failed_reads;
  p->who.bus_name = p->names.front();
  p->app_id = bounded(player_app_id(p->who));
  players_.push_back(p);
  return p;
}

// Removes the name everywhere first, then whoever has none left. A player owning two names
// survives the loss of one. The old owner is passed when known, so that a late signal about it
// does not take the name from its new owner.
void MprisWatcher::forget_name(const std::string& name, const std::string& owner) {
  auto whose = [&](const std::string& o) { return owner.empty() || o == owner; };
  for (auto& q : players_)
    if (whose(q->owner)) std::erase(q->names, name);
  for (auto& c : waiting_)
    if (whose(c.owner)) std::erase(c.names, name);
  for (auto& c : resting_)
    if (whose(c.owner)) std::erase(c.names, name);
  std::erase_if(players_, [](const auto& q) {
    if (!q->names.empty()) return false;
    // Replies still under way may hold this player; the flag tells them to leave it alone.
    q->gone = true;
    return true;
  });
  std::erase_if(waiting_, [](const auto& c) { return c.names.empty(); });
  std::erase_if(resting_, [](const auto& c) { return c.names.empty(); });
}

// When full, it gives up the resting player with the most failures: of 1, 4 and 2 the one with 4
// goes. Players in waiting_ are never pushed out, so with nobody resting the answer is false.
bool MprisWatcher::room_to_wait() {
  if (waiting_.size() + resting_.size() < kMaxWaitingPlayers) return true;
  auto worst = std::ranges::max_element(resting_, {}, &PlayerCandidate::failed_reads);
  if (worst == resting_.end()) return false;
  resting_.erase(worst);
  return true;
}

// Returns copies, which lets list_players call forget_name while it walks through them.
std::vector<std::pair<std::string, std::string>> MprisWatcher::owned_names() const {
  std::vector<std::pair<std::string, std::string>> out;
  auto add = [&](const std::string& owner, const std::vector<std::string>& names) {
    for (const auto& n : names) out.emplace_back(owner, n);
  };
  for (const auto& q : players_) add(q->owner, q->names);
  for (const auto& c : waiting_) add(c.owner, c.names);
  for (const auto& c : resting_) add(c.owner, c.names);
  return out;
}

// The pointer leads into one of the three containers, so it holds only under the lock and until
// any of them changes.
std::vector<std::string>* MprisWatcher::names_of(const std::string& owner) {
  for (auto& q : players_)
    if (q->owner == owner) return &q->names;
  for (auto& c : waiting_)
    if (c.owner == owner) return &c.names;
  for (auto& c : resting_)
    if (c.owner == owner) return &c.names;
  return nullptr;
}

// Brings the tables in line with one ownership fact, and may be called again with the same one.
// The caller must not hold mutex_, which is taken here.
void MprisWatcher::add_name(const std::string& name, const std::string& owner) {
  std::shared_ptr<Player> p;
  {
    std::lock_guard lock(mutex_);
    // Heard twice: subscribed, then listed.
    if (auto* names = names_of(owner); names && std::ranges::find(*names, name) != names->end()) return;
    // Owned by another before, and its leaving not heard.
    forget_name(name, "");
    // Looked up again because forget_name may have removed or shifted the entry found above. A
    // known owner gets one more name and no second reading.
    if (auto* names = names_of(owner)) {
      if (names->size() < kMaxNamesPerPlayer) names->push_back(name);
      return;
    }
    PlayerCandidate c{owner, {name}};
    // Places count players whose first read is still unanswered, so a burst of new names cannot
    // start more than kMaxPlayers first reads at once.
    if (players_.size() >= kMaxPlayers) {
      if (room_to_wait()) waiting_.push_back(std::move(c));
      return;
    }
    p = make_player(std::move(c));
  }
  first_read(p);
}

// Rested players join the end of the queue before places are given out, so one that failed goes
// behind those already waiting. Moving between the two queues leaves their combined size
// unchanged. The reads start after unlocking, as their replies lock mutex_ themselves.
void MprisWatcher::admit_waiting() {
  std::vector<std::shared_ptr<Player>> admitted;
  {
    std::lock_guard lock(mutex_);
    auto now = now_();
    for (auto it = resting_.begin(); it != resting_.end();) {
      if (it->due > now) {
        ++it;
        continue;
      }
      waiting_.push_back(std::move(*it));
      // erase returns the next element, so the iterator is not advanced here as well.
      it = resting_.erase(it);
    }
    while (players_.size() < kMaxPlayers && !waiting_.empty()) {
      admitted.push_back(make_player(std::move(waiting_.front())));
      waiting_.pop_front();
    }
  }
  for (const auto& p : admitted) first_read(p);
}

// Several paths may want to remove the same player, and gone lets just one succeed. If its last
// name left during the first read, rest gets false and does not queue a player that is no longer
// there.
bool MprisWatcher::take_off(const std::shared_ptr<Player>& p) {
  if (p->gone) return false;
  p->gone = true;
  std::erase(players_, p);
  return true;
}

// The freed place goes to the next in line. Nothing about the dropped player is remembered, so a
// later listing that contains its name checks the process again.
void MprisWatcher::drop(const std::shared_ptr<Player>& p) {
  {
    std::lock_guard lock(mutex_);
    if (!take_off(p)) return;
  }
  admit_waiting();
}

void MprisWatcher::rest(const std::shared_ptr<Player>& p) {
  {
    std::lock_guard lock(mutex_);
    if (!take_off(p)) return;
    if (waiting_.size() + resting_.size() < kMaxWaitingPlayers) {
      // Counts the read that just failed: a player with 0 earlier failures gets 1, hence the
      // shortest rest. If both queues together are full it is forgotten instead.
      int failures = p->failed_reads + 1;
      resting_.push_back({p->owner, p->names, failures, now_() + rest_after(failures)});
    }
  }
  admit_waiting();
}

// Asks the bus, not the player, for the process id, so the player itself need not answer. Only
// after this check are its properties requested.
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
                     // Set before the properties are requested, so that a change signalled while
                     // the reading is under way is heard.
                     self->with(player, [](Player& q) { return q.checked = true; });
                     self->read_player(player);
                   });
}

// Sends two independent requests, one per interface, whose replies may come in either order. Used
// for the first reading and for later refreshes; a failed refresh leaves the last known values
// standing.
void MprisWatcher::read_player(const std::shared_ptr<Player>& p) {
  std::weak_ptr<MprisWatcher> weak = weak_from_this();
  std::weak_ptr<Player> wp = p;
  auto whole = [weak, wp](const char* iface) {
    return [weak, wp, iface](Result<Variant> reply) {
      auto self = weak.lock();
      auto player = wp.lock();
      if (!self || !player) return;
      // Compared by content, since iface is a plain pointer to characters. Only the player
      // interface decides about resting; without the root one the player merely lacks its
      // identity.
      bool player_iface = std::string_view(iface) == kPlayerIface;
      if (!reply || !reply->is(G_VARIANT_TYPE("(a{sv})"))) {
        // A player that does not answer its first reading (in time, or at
        // all: a bus at its limit of pending replies refuses the call) gives
        // its place to the next and is read again after a rest.
        if (player_iface && !self->with(player, [](Player& q) { return q.read; })) self->rest(player);
        return;
      }
      // Locked only from here on, because with and rest above take the same mutex.
      std::lock_guard lock(self->mutex_);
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

// Reads the position alone, after a change that made the stored one doubtful. If asked at 10.0 s
// and a Seeked arrives at 10.1 s, the answer at 10.2 s is discarded. A later status or rate change
// has the same effect, as it moves position_at too.
void MprisWatcher::read_position(const std::shared_ptr<Player>& p) {
  std::weak_ptr<MprisWatcher> weak = weak_from_this();
  std::weak_ptr<Player> wp = p;
  auto asked = Clock::now();
  bus_->call_async(p->owner, kObject, "org.freedesktop.DBus.Properties", "Get",
                   g_variant_new("(ss)", kPlayerIface, "Position"), kPlayerReadLimitMs,
                   [weak, wp, asked](Result<Variant> reply) {
                     auto self = weak.lock();
                     auto player = wp.lock();
                     if (!self || !player || !reply || !reply->is(G_VARIANT_TYPE("(v)"))) return;
                     // Get wraps the property in a variant of its own, which has to be opened
                     // before its type can be examined.
                     auto us = micros_of(reply->child(0).unboxed());
                     std::lock_guard lock(self->mutex_);
                     // A Seeked that came after the question knows better.
                     if (!us || player->gone || player->position_at > asked) return;
                     player->position_us = *us;
                     player->position_at = Clock::now();
                   });
}

// A handover names both owners, so the old one is cleared before the new one is added. The lock
// ends in between because add_name takes it again.
void MprisWatcher::on_name_owner(const std::string& name, const std::string& old_owner, const std::string& new_owner) {
  if (!is_player_name(name)) return;
  if (!old_owner.empty()) {
    std::lock_guard lock(mutex_);
    forget_name(name, old_owner);
  }
  if (!new_owner.empty()) add_name(name, new_owner);
  // Comes last, so a player taking over a name may use the place its predecessor just freed; what
  // is still free then goes to the waiting.
  admit_waiting();
}

void MprisWatcher::on_properties(const std::string& sender, const Variant& params) {
  if (!params.is(G_VARIANT_TYPE("(sa{sv}as)"))) return;
  std::string iface = string_of(params.child(0));
  Variant changed = params.child(1);
  // The third part lists properties that changed without their new values.
  bool invalidated = g_variant_n_children(params.child(2).get()) > 0;
  std::shared_ptr<Player> p;
  bool reread = false;
  {
    std::lock_guard lock(mutex_);
    p = by_owner(sender);
    if (!p) return;
    if (iface == kRootIface) apply_root(*p, changed);
    if (iface != kPlayerIface) return;
    // The flag is shared by all players, so it is cleared, filled by apply_player and copied under
    // one hold of the lock. Otherwise a change of one player could cause a read of another.
    reread_position_ = false;
    apply_player(*p, changed);
    reread = reread_position_;
    reread_position_ = false;
  }
  // Properties sent without values must be asked for.
  if (invalidated) read_player(p);
  else if (reread) read_position(p);
}

// The signal carries the new position itself, so no read follows. A negative one becomes 0, and
// position_now counts on from this moment.
void MprisWatcher::on_seeked(const std::string& sender, const Variant& params) {
  if (!params.is(G_VARIANT_TYPE("(x)"))) return;
  std::lock_guard lock(mutex_);
  auto p = by_owner(sender);
  if (!p) return;
  p->position_us = clamped_time(g_variant_get_int64(params.child(0).get()));
  p->position_at = Clock::now();
}

// Sends one command at a time per player and reports through the returned operation, which is
// completed at once if the command is refused. The caller must not hold mutex_.
AsyncOp<bool> MprisWatcher::command(const std::shared_ptr<Player>& p, const char* method, GVariant* params) {
  auto op = std::make_shared<PendingOperation<bool>>();
  std::string refused;
  // Checking for an unanswered command and storing the new one happen under one lock, so two
  // callers cannot both get through. An earlier operation that is no longer Started does not
  // block.
  std::string owner = with(p, [&](Player& q) {
    if (q.gone) refused = "the player has left";
    else if (q.command_pending && q.command_pending->status() == AsyncStatus::Started)
      refused = "the player has not answered the previous command";
    else q.command_pending = op;
    return refused.empty() ? q.owner : std::string();
  });
  if (!refused.empty()) {
    // The parameters arrive with a floating reference that the bus call would have taken over. As
    // nothing is sent, it is claimed and released here, or the value would leak.
    if (params) g_variant_unref(g_variant_ref_sink(params));
    op->complete(fail(refused));
    return op;
  }
  // Sent to the unique name: a player that restarted is another session.
  // Unanswered within the limit is a timeout, told in the words the media
  // commands' own wait uses: whichever of the two limits ends first, the
  // caller reads the same text.
  auto asked = Clock::now();
  bus_->call_async(owner, kObject, kPlayerIface, method, params, kPlayerCommandLimitMs,
                   [op, asked](Result<Variant> reply) {
                     if (reply) op->complete(true);
                     else if (Clock::now() - asked >= std::chrono::milliseconds(kPlayerCommandLimitMs))
                       op->complete(fail(timeout_error_text()));
                     else op->complete(fail(reply.error()));
                   });
  return op;
}

// The player's art memory is reached under the lock, which is free again between begin and end.
// Both use now_, the clock that also times the rests, so the moments they record can be compared.
Result<ArtMemory::Bytes> MprisWatcher::begin_art_fetch(const std::shared_ptr<Player>& p, const std::string& url) {
  std::lock_guard lock(mutex_);
  return p->art.begin(url, now_(), std::chrono::milliseconds(kArtRetryAfterMs));
}

void MprisWatcher::end_art_fetch(const std::shared_ptr<Player>& p, const std::string& url,
                                 const Result<ArtMemory::Bytes>& got) {
  std::lock_guard lock(mutex_);
  p->art.end(url, got, now_());
}

}  // namespace tarnel::platform::linux_desktop
