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

#include "platform/linux/dbus.h"
#include "platform/linux/mpris_identity.h"
#include "platform/linux/mpris_sessions.h"
#include "platform/pending_operation.h"

namespace tarnel::platform::linux_desktop {

using Clock = std::chrono::steady_clock;

struct Player {
  std::string bus_name, owner;
  PlayerIdentity who;
  std::string app_id;
  // Its process is not ours: until then its signals are not heard (the
  // reading after the check carries what they would have said).
  bool checked = false;
  bool read = false;  // the first reading of its status arrived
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
  std::string art_cached_url;
  std::shared_ptr<const std::vector<uint8_t>> art_cached;
};

class MprisWatcher : public std::enable_shared_from_this<MprisWatcher> {
 public:
  MprisWatcher(std::shared_ptr<Bus> bus, OwnProcess ours) : bus_(std::move(bus)), ours_(std::move(ours)) {}

  void start();
  void stop();

  // Everything below reads or writes under mutex_.
  std::vector<std::shared_ptr<Player>> players() const {
    std::lock_guard lock(mutex_);
    return players_;
  }
  std::shared_ptr<Player> current() const;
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
  ArtFetch art_fetch() const {
    std::lock_guard lock(mutex_);
    return art_fetch_;
  }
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
  std::vector<unsigned> subscriptions_;  // written by start/stop on the owning thread
  mutable std::mutex mutex_;
  // In order of appearance, at most kMaxPlayers, answered or not yet: a name
  // that does not answer its first read leaves, so silent names hold their
  // places for kPlayerReadLimitMs at most.
  std::vector<std::shared_ptr<Player>> players_;
  // Names (and owners) that came while the table was full, first come first
  // admitted; at most kMaxWaitingPlayers.
  std::deque<std::pair<std::string, std::string>> waiting_;
  uint64_t playing_counter_ = 0;
  ArtFetch art_fetch_;
  bool reread_position_ = false;  // set by apply_player, read right after
};

}  // namespace tarnel::platform::linux_desktop
