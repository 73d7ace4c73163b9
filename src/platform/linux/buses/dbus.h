#pragma once
// GDBus for the desktop's services. Calls carry a time limit and may be made
// from any thread (GDBus's synchronous calls are thread-safe). Signals and
// name watches run on one thread of our own, whose main context does nothing
// else: a service's signal neither waits on the GTK main loop nor lands in a
// worker mid-step, and the thread sleeps in poll while nothing is sent.
//
// A bus is connected on that thread too, never on the caller's: a socket
// that accepts and never speaks costs a caller at most the time it chose to
// wait. An attempt that gets no connection within kBusAttemptLimitMs is
// given up and tried again later (kBusRetryFirstMs, doubling up to
// kBusRetryMaxMs), and so is a connection the bus closes; subscriptions and
// name watches made meanwhile come alive with each new connection, and calls
// made while there is none fail at once.
//
// What a peer sends is bounded before anyone sees it (bus_size_guard.h).
// A connection that dropped a message too large keeps a read buffer of that
// size, so it is replaced by a new one (subscriptions and name watches move
// over, as after any reconnection), at most once per kReplaceSpacing.
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/linux/buses/bus_size_guard.h"

namespace tarnel::platform::linux_desktop {

// What a caller that needs the bus now waits for it at most.
inline constexpr int kBusOpenLimitMs = 2000;
// One connection attempt, after which it is cancelled and tried again.
inline constexpr int kBusAttemptLimitMs = 20000;
inline constexpr int kBusRetryFirstMs = 1000;
inline constexpr int kBusRetryMaxMs = 60000;
// Entries of a dictionary that a lookup searches; the desktop's services
// send a few dozen.
inline constexpr size_t kMaxLookupEntries = 4096;
// A replacement lists every watched name again (a player watcher re-reads
// its players): a flood of large messages replaces the connection at once,
// then at most once per this spacing, one replacement serving every drop in
// between.
inline constexpr std::chrono::milliseconds kReplaceSpacing{10000};

struct BusCore;

// One reference to a GVariant (floating references are sunk on adoption).
class Variant {
 public:
  Variant() = default;
  // Takes over one reference (sinks a floating one).
  static Variant adopt(GVariant* v);
  Variant(const Variant& o);
  Variant& operator=(const Variant& o);
  Variant(Variant&& o) noexcept : v_(o.v_) { o.v_ = nullptr; }
  Variant& operator=(Variant&& o) noexcept;
  ~Variant();

  GVariant* get() const { return v_; }
  explicit operator bool() const { return v_ != nullptr; }
  // The child at `index` of a tuple or container; empty when out of range.
  Variant child(size_t index) const;
  // The value behind a "v" wrapper, or this one.
  Variant unboxed() const;
  // The entry `key` of an a{sv} dictionary (unboxed); empty when missing.
  // Only the first kMaxLookupEntries entries are searched: a peer's
  // dictionary of a million keys costs no more than one of a few.
  Variant lookup(const char* key) const;
  bool is(const GVariantType* type) const { return v_ && g_variant_is_of_type(v_, type); }

 private:
  GVariant* v_ = nullptr;
};

// Handler of one signal: sender's unique name, object path, its parameters.
using SignalHandler = std::function<void(const std::string& sender, const std::string& path, const Variant& params)>;
// Handler of a name watch: whether the name has an owner now, and who.
using NameHandler = std::function<void(bool present, const std::string& owner)>;

// A connection to one bus. Safe for concurrent use. Handlers run on the
// signal thread, one at a time; a handler must not block on a D-Bus call to a
// service that could be slow (use a short time limit). The last reference
// may be dropped on any thread, the signal thread included (inside a
// handler or a reply): outstanding calls are cancelled and answered, and
// the thread ends by itself.
class Bus {
 public:
  // Starts connecting to the session or system bus (bus_address.h) and
  // returns at once; an error when there is no local address to use.
  static Result<std::shared_ptr<Bus>> connect(GBusType type);
  // Starts connecting to a bus at `address` (its unix: entries only).
  static Result<std::shared_ptr<Bus>> connect_address(const std::string& address);
  // connect(), then waits up to kBusOpenLimitMs (or `limit_ms`) for the
  // connection; an error when it did not come.
  static Result<std::shared_ptr<Bus>> open(GBusType type, int limit_ms = kBusOpenLimitMs);
  static Result<std::shared_ptr<Bus>> open_address(const std::string& address, int limit_ms = kBusOpenLimitMs);
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Waits until the bus is connected, its first attempt failed, or
  // `deadline` passes; ok only when connected. `limit_ms`, the time the
  // caller gave, words the error of a deadline that passed.
  Status wait_connected(std::chrono::steady_clock::time_point deadline, int limit_ms = kBusOpenLimitMs);
  bool connected() const;
  // Runs `handler` on the signal thread at every connection made after this
  // call (a bus that came late, or came back); not for the present one.
  void on_connect(std::function<void()> handler);

  // A method call; the error names the method and GDBus's text
  // ("Timeout was reached" when the limit passed).
  Result<Variant> call(const std::string& name, const std::string& path, const std::string& iface,
                       const std::string& method, GVariant* params, int timeout_ms);
  // org.freedesktop.DBus.Properties.Get, unboxed.
  Result<Variant> get_property(const std::string& name, const std::string& path, const std::string& iface,
                               const std::string& property, int timeout_ms);
  // org.freedesktop.DBus.Properties.GetAll: an a{sv}.
  Result<Variant> get_all(const std::string& name, const std::string& path, const std::string& iface,
                          int timeout_ms);
  // org.freedesktop.DBus.Properties.Set.
  Status set_property(const std::string& name, const std::string& path, const std::string& iface,
                      const std::string& property, GVariant* value, int timeout_ms);
  // org.freedesktop.DBus.ListNames.
  Result<std::vector<std::string>> list_names(int timeout_ms);

  // A method call that waits for nobody: sent from the signal thread, and
  // `done` runs there once with the reply or the error text (also when the
  // limit passes, the service vanishes, there is no connection or the bus
  // is dropped). Any thread may call it.
  using CallDone = std::function<void(Result<Variant>)>;
  void call_async(const std::string& name, const std::string& path, const std::string& iface,
                  const std::string& method, GVariant* params, int timeout_ms, CallDone done);

  // Subscribes on the signal thread; empty strings match anything. Returns
  // an id for unsubscribe(); the subscription is live when this returns, or
  // from the connection on when there is none yet.
  unsigned subscribe(const std::string& sender, const std::string& iface, const std::string& member,
                     const std::string& path, SignalHandler handler);
  void unsubscribe(unsigned id);
  // Watches a well-known name; the handler hears the current state first
  // (once connected), and again after each reconnection.
  unsigned watch_name(const std::string& name, NameHandler handler);
  void unwatch_name(unsigned id);

  // The connection now (borrowed; null while there is none).
  GDBusConnection* connection() const;

 private:
  explicit Bus(std::shared_ptr<BusCore> core) : core_(std::move(core)) {}
  std::shared_ptr<BusCore> core_;
};

}  // namespace tarnel::platform::linux_desktop
