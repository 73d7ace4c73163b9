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
// What a peer sends is bounded before anyone sees it: a message whose body
// is larger than kMaxMessageBytes is dropped as it arrives (a reply so
// dropped answers its call with an error at once). GDBus has parsed it by
// then, every element its own allocation (a message of a few million
// short strings is a gigabyte for a moment), and keeps a read buffer as
// large as the largest message for the life of the connection: after such
// a message the connection is replaced by a new one (subscriptions and
// name watches move over, as after any reconnection), and after every
// message of kReleaseAfterBytes or more, once it has been handled and
// freed, the freed memory is handed back to the system (malloc_trim). That only helps
// where GLib takes its blocks from malloc: see glib_allocator.h.
#include <gio/gio.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

// What a caller that needs the bus now waits for it at most.
inline constexpr int kBusOpenLimitMs = 2000;
// One connection attempt, after which it is cancelled and tried again.
inline constexpr int kBusAttemptLimitMs = 20000;
inline constexpr int kBusRetryFirstMs = 1000;
inline constexpr int kBusRetryMaxMs = 60000;
// The largest message body taken from a peer. The desktop's services send
// far less (a NetworkManager or BlueZ object tree is tens of kilobytes).
inline constexpr size_t kMaxMessageBytes = 8u << 20;
// Entries of a dictionary that a lookup searches; the desktop's services
// send a few dozen.
inline constexpr size_t kMaxLookupEntries = 4096;
// A message body this large leaves enough freed memory behind to return.
inline constexpr size_t kReleaseAfterBytes = 256u << 10;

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
  static Result<std::shared_ptr<Bus>> open(GBusType type);
  static Result<std::shared_ptr<Bus>> open_address(const std::string& address, int limit_ms = kBusOpenLimitMs);
  ~Bus();
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  // Waits until the bus is connected, its first attempt failed, or
  // `deadline` passes; ok only when connected.
  Status wait_connected(std::chrono::steady_clock::time_point deadline);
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
