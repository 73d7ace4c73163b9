#pragma once
// What a peer sends to any bus connection of ours is bounded before anyone
// sees it: a message whose body is larger than kMaxMessageBytes is dropped
// as it arrives (a reply so dropped answers its call with an error at once).
// GDBus has parsed it by then, every element its own allocation (a message
// of a few million short strings is a gigabyte for a moment), and keeps a
// read buffer as large as the largest message for the life of the
// connection: the owner of a connection that dropped one is told, so that it
// can replace the connection (GLib's shared one: shared_session_bus.h).
// Once a message of kTrimAfterBytes or more has been handled and freed, the
// freed memory is handed back to the system (malloc_trim) on a thread of its
// own, at most once per kTrimSpacing. That only helps where GLib takes its
// blocks from malloc: see glib_allocator.h.
#include <gio/gio.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "common/result.h"
#include "platform/linux/buses/spacing_clock.h"

namespace tarnel::platform::linux_desktop {

// The largest message body taken from a peer. The desktop's services send
// far less (a NetworkManager or BlueZ object tree is tens of kilobytes).
inline constexpr size_t kMaxMessageBytes = 8u << 20;
// A message body this large leaves enough freed memory behind to return.
inline constexpr size_t kTrimAfterBytes = 256u << 10;
// A trim takes 4-64 ms on a fragmented heap: a burst of large messages
// costs one at its start, one per spacing while it lasts and one a spacing
// after its end.
inline constexpr std::chrono::milliseconds kTrimSpacing{2000};

// When something that may be asked for often runs: at once when it last ran
// `spacing` ago or more (or never), else once at the end of that spacing,
// however many asks came in between. Not thread-safe; the caller gives the
// times (spacing_now() in the product), so a test can too.
class RunSpacing {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RunSpacing(Clock::duration spacing) : spacing_(spacing) {}
  // An ask at `now`; returns when the run that serves it is due (a run that
  // is already due serves it too).
  Clock::time_point ask(Clock::time_point now);
  // When the waiting run is due; none while no ask waits.
  std::optional<Clock::time_point> due() const { return due_; }
  // The run began at `now`: every ask so far is served by it.
  void ran(Clock::time_point now);
  // The asks so far need no run after all; the last run still counts.
  void forget_asks() { due_.reset(); }

 private:
  const Clock::duration spacing_;
  std::optional<Clock::time_point> last_run_;
  std::optional<Clock::time_point> due_;
};

// A message the guard dropped: who sent it (its unique name; empty when the
// bus did not say), and whether it answered a call of ours (a reply or an
// error), which the caller then had as an error.
struct DroppedMessage {
  std::string sender;
  bool answer = false;
};

// Puts the size guard on `connection` (once it is connected, before it is
// used). `on_drop`, when given, runs on `owner` (a context that outlives
// the connection's filter, kept referenced by it) after each message the
// guard dropped; it must not block.
void guard_message_sizes(GDBusConnection* connection, GMainContext* owner,
                         std::function<void(const DroppedMessage&)> on_drop);

// Asks for the freed memory to be handed back; the trim runs off the
// caller's thread, spaced by kTrimSpacing, and again a spacing later for
// what is freed just after it.
void ask_for_trim();

// Counts for tests: messages dropped and trims run by this process so far,
// and whether a trim is waiting for its spacing.
size_t messages_dropped();
size_t trims_run();
bool trim_waiting();

}  // namespace tarnel::platform::linux_desktop
