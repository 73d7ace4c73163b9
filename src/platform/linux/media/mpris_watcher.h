#pragma once
// The players on the bus and what their signals last said (mpris_sessions.h
// tells the whole story): the watcher keeps the table, reads new names, and
// sends commands; the seam's objects read it through `with`.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/buses/dbus.h"
#include "platform/linux/media/mpris_art_memory.h"
#include "platform/linux/media/mpris_identity.h"
#include "platform/linux/media/mpris_sessions.h"
#include "platform/pending_operation.h"

namespace tarnel::platform::linux_desktop {

using Clock = std::chrono::steady_clock;

// One player process: the connection (its unique name) that owns one or
// more org.mpris.MediaPlayer2.* names. A player that owns two names (mpv
// with its plugin loaded twice) is one session; it stays while it owns one.
struct Player {
  std::string owner;
  // Its names, in order of appearance, at most kMaxNamesPerPlayer: one more
  // is not remembered, so a player that drops every remembered name leaves.
  std::vector<std::string> names;
  PlayerIdentity who;  // who.bus_name: its first name
  std::string app_id;
  // Its process is not ours: until then its signals are not heard (the
  // reading after the check carries what they would have said).
  bool checked = false;
  bool read = false;  // the first reading of its status arrived
  int failed_reads = 0;  // first readings that failed before this one
  PlaybackStatus status = PlaybackStatus::Opened;
  std::string title, artist, album, art_url, track_id;
  int64_t length_us = 0;
  int64_t position_us = 0;
  Clock::time_point position_at{};
  double rate = 1.0;
  uint64_t playing_order = 0;  // larger: started playing more recently
  bool gone = false;
  // The command sent and not answered yet; later ones are refused meanwhile.
  std::shared_ptr<PendingOperation<bool>> command_pending;
  // Art over the web (mpris_art_memory.h).
  ArtMemory art;
};

// A player that is not in the table: waiting for a place, or resting after
// a first reading that failed until `due`, when it waits for a place again.
struct PlayerCandidate {
  std::string owner;
  std::vector<std::string> names;  // as Player::names
  int failed_reads = 0;
  Clock::time_point due{};
};

class MprisWatcher : public std::enable_shared_from_this<MprisWatcher> {
 public:
  MprisWatcher(std::shared_ptr<Bus> bus, OwnProcess ours, SteadyNow now)
      : bus_(std::move(bus)), ours_(std::move(ours)), now_(std::move(now)) {}

  void start();
  void stop();

  // Everything below reads or writes under mutex_.
  std::vector<std::shared_ptr<Player>> players() const {
    std::lock_guard lock(mutex_);
    return players_;
  }
  std::shared_ptr<Player> current() const;
  size_t resting_count() const {
    std::lock_guard lock(mutex_);
    return resting_.size();
  }
  template <typename Fn>
  auto with(const std::shared_ptr<Player>& p, Fn fn) const {
    std::lock_guard lock(mutex_);
    return fn(*p);
  }
  int64_t position_now(const Player& p) const;  // under mutex_

  // Moves players whose rest is over to the waiting, and gives free places
  // to the waiting. Called by every request for the sessions, so a rest
  // ends at the first round after it is due.
  void admit_waiting();

  void set_art_fetch(ArtFetch fetch) {
    std::lock_guard lock(mutex_);
    art_fetch_ = std::move(fetch);
  }
  ArtFetch art_fetch() const {
    std::lock_guard lock(mutex_);
    return art_fetch_;
  }
  // The player's ArtMemory::begin and end, timed by the watcher's clock.
  Result<ArtMemory::Bytes> begin_art_fetch(const std::shared_ptr<Player>& p, const std::string& url);
  void end_art_fetch(const std::shared_ptr<Player>& p, const std::string& url, const Result<ArtMemory::Bytes>& got);

  // A command to the player; the operation completes with the reply.
  AsyncOp<bool> command(const std::shared_ptr<Player>& p, const char* method, GVariant* params);

  // Art files being read now, shared with the threads that read them.
  const std::shared_ptr<std::atomic<int>> art_reads = std::make_shared<std::atomic<int>>(0);

 private:
  // Signal-thread handlers.
  void on_name_owner(const std::string& name, const std::string& old_owner, const std::string& new_owner);
  void on_properties(const std::string& sender, const Variant& params);
  void on_seeked(const std::string& sender, const Variant& params);
  // `name` is owned by `owner`: one more name of a player known, or a new
  // player, read now or waiting for a place.
  void add_name(const std::string& name, const std::string& owner);
  // Lists the players on the bus: at start, and again on every new
  // connection, when those missing from the listing are forgotten and the
  // others read again.
  void list_players();
  std::shared_ptr<Player> make_player(PlayerCandidate c);  // under mutex_
  // `owner` (any owner when empty) no longer owns `name`; a player left
  // without names leaves the table, the waiting or the resting.
  void forget_name(const std::string& name, const std::string& owner);  // under mutex_
  // The owner's process, then the properties; an own player is dropped.
  void first_read(const std::shared_ptr<Player>& p);
  void drop(const std::shared_ptr<Player>& p);
  // Takes the player off the table; false when it had left already.
  bool take_off(const std::shared_ptr<Player>& p);  // under mutex_
  // A player whose first reading failed gives up its place and rests.
  void rest(const std::shared_ptr<Player>& p);
  void read_player(const std::shared_ptr<Player>& p);
  void read_position(const std::shared_ptr<Player>& p);
  void apply_root(Player& p, const Variant& props);     // under mutex_
  void apply_player(Player& p, const Variant& props);   // under mutex_; whether position must be read again
  void set_status(Player& p, PlaybackStatus s);         // under mutex_
  std::shared_ptr<Player> by_owner(const std::string& owner) const;  // under mutex_
  // Whether a new player may wait: there is room, or the resting player
  // that failed most often is forgotten to make some (a crowd of silent
  // names must not keep a real player out for as long as they are owned).
  bool room_to_wait();  // under mutex_
  // Every (owner, name) of the table, the waiting and the resting.
  std::vector<std::pair<std::string, std::string>> owned_names() const;  // under mutex_
  // The names of `owner`'s player wherever it is, or null.
  std::vector<std::string>* names_of(const std::string& owner);  // under mutex_

  std::shared_ptr<Bus> bus_;
  OwnProcess ours_;
  const SteadyNow now_;  // rests and art failures are timed by it
  std::vector<unsigned> subscriptions_;  // written by start/stop on the owning thread
  mutable std::mutex mutex_;
  // In order of appearance, at most kMaxPlayers, answered or not yet: a
  // player that does not answer its first read leaves for resting_, so a
  // silent name holds a place for kPlayerReadLimitMs at most, and again
  // only after each rest.
  std::vector<std::shared_ptr<Player>> players_;
  // Players that came while the table was full, first come first admitted;
  // and players resting after a failed first reading, each until its due
  // time, when it joins the end of waiting_. At most kMaxWaitingPlayers in
  // the two together (room_to_wait): a player beyond is not remembered.
  std::deque<PlayerCandidate> waiting_;
  std::vector<PlayerCandidate> resting_;
  uint64_t playing_counter_ = 0;
  ArtFetch art_fetch_;
  bool reread_position_ = false;  // set by apply_player, read right after
};

}  // namespace tarnel::platform::linux_desktop
