#include "platform/linux/buses/shared_session_bus.h"

#include <gio/gio.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "platform/linux/buses/bus_address.h"
#include "platform/linux/buses/bus_size_guard.h"

namespace tarnel::platform::linux_desktop {

namespace {

using Clock = RunSpacing::Clock;

// The connection we keep, a reference of ours: set by the first guard on
// whichever thread calls it, then exchanged only by a renewal on the default
// main context. Under `kept_mutex`.
std::mutex kept_mutex;
GDBusConnection* kept = nullptr;

std::atomic<size_t> renewals{0};
std::atomic<size_t> held_elsewhere{0};

// A renewal's state; touched only on the default main context.
struct Renewal {
  SharedBusHolders holders;
  RunSpacing spacing{kRenewSpacing};
  bool busy = false;     // between let_go and take_up: drops on the old connection are its own
  GWeakRef old;          // the connection being let go, while busy
  Clock::time_point let_go_at;
};

Renewal& renewal() {
  static Renewal* r = new Renewal();  // never destroyed: sources may run to the end of the process
  return *r;
}

void ask_renewal();

void guard(GDBusConnection* c) {
  g_dbus_connection_set_exit_on_close(c, FALSE);
  guard_message_sizes(c, g_main_context_default(), ask_renewal);
}

void finish() {
  auto& r = renewal();
  r.busy = false;
  renewals.fetch_add(1);
  if (r.holders.take_up) r.holders.take_up();
}

void on_new_connection(GObject*, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  GDBusConnection* c = g_bus_get_finish(result, &error);
  if (c) {
    guard(c);
    std::lock_guard lock(kept_mutex);
    kept = c;
  } else {
    std::fprintf(stderr, "bus: session bus: %s\n", error ? error->message : "unknown error");
    if (error) g_error_free(error);
  }
  finish();
}

// Every 50 ms while busy: once the old connection is gone (its read buffer
// with it) GLib makes a new one on the next g_bus_get.
gboolean look_for_old(gpointer) {
  auto& r = renewal();
  if (auto* still = static_cast<GDBusConnection*>(g_weak_ref_get(&r.old))) {
    if (Clock::now() - r.let_go_at < kLetGoLimit) {
      g_object_unref(still);
      return G_SOURCE_CONTINUE;
    }
    // Still guarded: everyone goes on with it.
    held_elsewhere.fetch_add(1);
    std::fprintf(stderr, "bus: GLib's shared session connection is held elsewhere; it stays, with its read buffer\n");
    g_weak_ref_clear(&r.old);
    {
      std::lock_guard lock(kept_mutex);
      kept = still;
    }
    finish();
    return G_SOURCE_REMOVE;
  }
  g_weak_ref_clear(&r.old);
  // What the old connection's thread frees as it stops.
  ask_for_trim();
  if (session_bus_address()) {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_new_connection, nullptr);
  } else {
    finish();
  }
  return G_SOURCE_REMOVE;
}

void start_renewal() {
  auto& r = renewal();
  r.spacing.ran(Clock::now());
  GDBusConnection* old;
  {
    std::lock_guard lock(kept_mutex);
    old = std::exchange(kept, nullptr);
  }
  if (!old) return;
  r.busy = true;
  if (r.holders.let_go) r.holders.let_go();
  g_weak_ref_init(&r.old, old);
  g_object_unref(old);
  r.let_go_at = Clock::now();
  g_timeout_add(50, look_for_old, nullptr);
}

// On the default main context, after each dropped message. One that comes
// while a renewal waits for its spacing is served by it.
void ask_renewal() {
  auto& r = renewal();
  if (r.busy || r.spacing.due()) return;
  auto now = Clock::now();
  auto due = r.spacing.ask(now);
  if (due <= now) {
    start_renewal();
    return;
  }
  auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - now);
  g_timeout_add(guint(wait.count()), [](gpointer) -> gboolean {
    start_renewal();
    return G_SOURCE_REMOVE;
  }, nullptr);
}

}  // namespace

Status guard_shared_session_bus() {
  std::lock_guard lock(kept_mutex);
  if (kept) return ok();
  // Without a local address GLib would start a bus for the display, which
  // outlives us.
  if (auto address = session_bus_address(); !address) return fail(address.error());
  GError* error = nullptr;
  GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!c) {
    std::string text = std::string("session bus: ") + (error ? error->message : "unknown error");
    if (error) g_error_free(error);
    return fail(text);
  }
  guard(c);
  kept = c;
  return ok();
}

void set_shared_bus_holders(SharedBusHolders holders) { renewal().holders = std::move(holders); }

size_t shared_bus_renewals() { return renewals.load(); }
size_t shared_bus_renewals_held_elsewhere() { return held_elsewhere.load(); }

}  // namespace tarnel::platform::linux_desktop
