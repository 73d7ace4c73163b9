#pragma once
// Media sessions over MPRIS: every player process on the session bus (the
// connection that owns one or more `org.mpris.MediaPlayer2.*` names) is a
// session, told from the others by that connection's unique name (two
// players of one program share their application id); the current one is
// the player that started playing most recently.
//
// What a round reads comes from memory, kept by the players' own signals:
// NameOwnerChanged adds and drops players (a player leaves with the last of
// its names), PropertiesChanged carries status,
// metadata and rate, Seeked the position. Signals sent while the connection
// is away (replaced, or gone and back) are not heard: each new connection
// lists the players again, forgets those no longer there and reads the
// others again. Position is read again (Get) after
// a change of status or track, since players do not signal it while playing;
// between readings it moves on with the rate. Every read is an asynchronous
// call with a time limit made on the bus's signal thread, so a player that
// hangs, vanishes or answers with garbage delays nothing but itself.
// Commands (PlayPause, Next, Previous, SetPosition) are asynchronous calls
// too, waited for by the caller with its own limit, at most one at a time per
// player: while one is unanswered the next is refused at once, so a player
// that never answers holds one waiting caller, not every worker.
//
// Players of our own (the process's own web processes publish one while the
// page plays a sound) are never sessions: a name whose connection belongs
// to a process of ours is left out. A player must answer its first read
// within kPlayerReadLimitMs or it gives up its place and rests, then waits
// for a place again, read anew: the rests double from
// kFirstReadRestFirstMs up to kFirstReadRestMaxMs, for as long as it owns a
// name. The table holds kMaxPlayers, and players beyond wait for a place,
// which a player leaving or resting frees at once.
// Texts and times from a player are bounded where they are read
// (mpris_values.h).
//
// Art: `mpris:artUrl` as a file:// path (mpris_art.h: a regular file of at
// most kMaxArtBytes holding a picture), read on a thread of its own so that
// a file system that hangs holds nothing but that thread, at most
// kMaxArtReads at once; http(s) through the fetcher the process hands over
// (the product's web transport), one fetch at a time for each player, the
// last picture of each player kept; an address that failed is not fetched
// again until kArtRetryAfterMs have passed, whichever track names it.
//
// A command unanswered within kPlayerCommandLimitMs ends with ERROR_TIMEOUT's
// text (platform/windows_error.h), the text of the media commands' own wait.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/linux/buses/dbus.h"
#include "platform/linux/pictures/picture_check.h"
#include "platform/media_sessions.h"

namespace tarnel::platform::linux_desktop {

// Art is read no further than its check would take it.
inline constexpr uint32_t kMaxArtBytes = kMaxPictureBytes;
// Every read of a player's properties.
inline constexpr int kPlayerReadLimitMs = 2000;
// Every command to a player; the caller's wait is the shorter of the two.
inline constexpr int kPlayerCommandLimitMs = 2000;
// Players kept at once: a bus full of names must not grow memory without end.
inline constexpr size_t kMaxPlayers = 64;
// Players that wait for a place in the table or rest, together; more are
// not remembered.
inline constexpr size_t kMaxWaitingPlayers = 1024;
// Names of one player remembered; one more is not, so that a connection
// that owns thousands costs no more than one that owns a few.
inline constexpr size_t kMaxNamesPerPlayer = 16;
// The rest after a failed first read: the first, doubled after each further
// failure up to the longest.
inline constexpr int kFirstReadRestFirstMs = 1000;
inline constexpr int kFirstReadRestMaxMs = 60000;
// A web address of art that failed (an error, no picture, too large) is
// fetched again only after this.
inline constexpr int kArtRetryAfterMs = 30000;
// Art files being read at once; a read of a file system that hangs holds
// one until it ends.
inline constexpr int kMaxArtReads = 2;

// Whether a process (a bus peer's) is one of ours.
using OwnProcess = std::function<bool(uint32_t pid)>;
// The monotonic clock the rests and art failures are timed by.
using SteadyNow = std::function<std::chrono::steady_clock::time_point()>;

// This process and every process descending from it (its web processes and
// their helpers).
OwnProcess own_process_tree();

// Fetches `url` (http or https) with at most `max_bytes` of body and calls
// `done` once, on any thread.
using ArtFetchDone = std::function<void(Result<std::vector<uint8_t>>)>;
using ArtFetch = std::function<void(const std::string& url, size_t max_bytes, ArtFetchDone done)>;

class MprisWatcher;

class MprisSessions : public MediaSessions {
 public:
  // Subscribes to the players' signals on `bus` and lists the players there;
  // players whose process is `ours` are left out.
  static Result<std::shared_ptr<MprisSessions>> open(std::shared_ptr<Bus> bus, OwnProcess ours = own_process_tree(),
                                                     SteadyNow now = std::chrono::steady_clock::now);
  ~MprisSessions() override;

  // The fetcher of http(s) art; without one such art is absent.
  void set_art_fetch(ArtFetch fetch);
  // Every request lets rested players wait for a place again.
  Result<AsyncOp<std::shared_ptr<MediaSessionManager>>> request_async() override;

  // Players in the table now, answered or not yet, not those waiting or
  // resting (for tests and the start-up line).
  size_t player_count() const;
  // Players resting after a failed first read (for tests).
  size_t resting_count() const;

 private:
  explicit MprisSessions(std::shared_ptr<MprisWatcher> watcher);
  std::shared_ptr<MprisWatcher> watcher_;
};

}  // namespace tarnel::platform::linux_desktop
