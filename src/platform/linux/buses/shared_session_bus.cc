#include "platform/linux/buses/shared_session_bus.h"

#include <gio/gio.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "platform/linux/buses/bus_address.h"
#include "platform/linux/buses/bus_size_guard.h"
#include "platform/linux/buses/spacing_clock.h"

namespace tarnel::platform::linux_desktop {

namespace {

// The connection we keep, a reference of ours: set by the first guard on
// whichever thread calls it, then exchanged only by a renewal on the default
// main context. Under `kept_mutex`.
std::mutex kept_mutex;
GDBusConnection* kept = nullptr;

std::atomic<size_t> renewals{0};
std::atomic<size_t> held_elsewhere{0};
std::atomic<size_t> failed{0};

// A renewal's state; touched only on the default main context.
struct Renewal {
  SharedBusHolders holders;
  RunSpacing spacing{kRenewSpacing};
  bool busy = false;       // from let_go until a connection is taken up: drops on the old connection are its own
  GSource* waiting = nullptr;  // the renewal waiting for its spacing, or a new connection's next try
  GWeakRef old;            // the connection being let go, while busy
  SpacingTime let_go_at;
  GWeakRef stays;          // a connection found held elsewhere: never renewed again
  std::chrono::milliseconds retry = kRenewRetryFirst;
  std::vector<std::string> refused;  // peers whose answers were dropped, the latest last
};

Renewal& renewal() {
  static Renewal* r = new Renewal();  // never destroyed: sources may run to the end of the process
  return *r;
}

void ask_renewal(const DroppedMessage& what);

void guard(GDBusConnection* c) {
  g_dbus_connection_set_exit_on_close(c, FALSE);
  guard_message_sizes(c, g_main_context_default(), ask_renewal);
}

GSource* after(std::chrono::milliseconds wait, GSourceFunc fn) {
  GSource* source = g_timeout_source_new(guint(wait.count()));
  g_source_set_callback(source, fn, nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  return source;
}

void finish(bool connected) {
  auto& r = renewal();
  r.busy = false;
  renewals.fetch_add(1);
  if (r.holders.take_up) r.holders.take_up({connected, r.refused});
}

void get_new_connection();

void on_new_connection(GObject*, GAsyncResult* result, gpointer) {
  auto& r = renewal();
  GError* error = nullptr;
  GDBusConnection* c = g_bus_get_finish(result, &error);
  if (c) {
    {
      std::lock_guard lock(kept_mutex);
      // Guarded already when another guard_shared_session_bus came first.
      if (kept == c) g_object_unref(c);
      else guard(c), kept = c;
    }
    r.retry = kRenewRetryFirst;
    finish(true);
    return;
  }
  std::fprintf(stderr, "bus: session bus: %s; trying again in %lld ms\n", error ? error->message : "unknown error",
               static_cast<long long>(r.retry.count()));
  if (error) g_error_free(error);
  failed.fetch_add(1);
  // The holders go on without a bus (the tray with its fallback icon) until
  // a later try brings a guarded one.
  if (r.holders.take_up) r.holders.take_up({false, r.refused});
  r.waiting = after(r.retry, [](gpointer) -> gboolean {
    auto& r = renewal();
    g_source_unref(std::exchange(r.waiting, nullptr));
    get_new_connection();
    return G_SOURCE_REMOVE;
  });
  r.retry = std::min(r.retry * 2, kRenewRetryMax);
}

void get_new_connection() {
  if (session_bus_address()) {
    g_bus_get(G_BUS_TYPE_SESSION, nullptr, on_new_connection, nullptr);
  } else {
    finish(false);
  }
}

// Every 50 ms while busy: once the old connection is gone (its read buffer
// with it) GLib makes a new one on the next g_bus_get.
gboolean look_for_old(gpointer) {
  auto& r = renewal();
  if (auto* still = static_cast<GDBusConnection*>(g_weak_ref_get(&r.old))) {
    if (spacing_now() - r.let_go_at < kLetGoLimit) {
      g_object_unref(still);
      return G_SOURCE_CONTINUE;
    }
    // Still guarded: everyone goes on with it.
    held_elsewhere.fetch_add(1);
    std::fprintf(stderr, "bus: GLib's shared session connection is held elsewhere; it stays, with its read buffer\n");
    g_weak_ref_clear(&r.old);
    g_weak_ref_set(&r.stays, still);
    {
      std::lock_guard lock(kept_mutex);
      kept = still;
    }
    finish(true);
    return G_SOURCE_REMOVE;
  }
  g_weak_ref_clear(&r.old);
  // What the old connection's thread frees as it stops.
  ask_for_trim();
  get_new_connection();
  return G_SOURCE_REMOVE;
}

void start_renewal() {
  auto& r = renewal();
  r.spacing.ran(spacing_now());
  GDBusConnection* old;
  {
    std::lock_guard lock(kept_mutex);
    old = kept;
  }
  if (!old) return;
  // Its holders keep it whatever we do: the tray keeps its icon.
  if (auto* stays = static_cast<GDBusConnection*>(g_weak_ref_get(&r.stays))) {
    g_object_unref(stays);
    if (stays == old) return;
  }
  {
    std::lock_guard lock(kept_mutex);
    kept = nullptr;
  }
  r.busy = true;
  if (r.holders.let_go) r.holders.let_go();
  g_weak_ref_init(&r.old, old);
  g_object_unref(old);
  r.let_go_at = spacing_now();
  g_timeout_add(50, look_for_old, nullptr);
}

// Sleeps until the waiting renewal is due on the spacings' clock.
void renew_when_due() {
  auto& r = renewal();
  auto due = r.spacing.due();
  if (!due) return;
  r.waiting = after(spacing_sleep(*due), [](gpointer) -> gboolean {
    auto& r = renewal();
    g_source_unref(std::exchange(r.waiting, nullptr));
    auto due = r.spacing.due();
    if (due && spacing_now() < *due) renew_when_due();
    else if (due) start_renewal();
    return G_SOURCE_REMOVE;
  });
}

// On the default main context, after each dropped message. One that comes
// while a renewal waits for its spacing is served by it.
void ask_renewal(const DroppedMessage& what) {
  auto& r = renewal();
  if (what.answer && !what.sender.empty() &&
      std::find(r.refused.begin(), r.refused.end(), what.sender) == r.refused.end()) {
    r.refused.push_back(what.sender);
    if (r.refused.size() > kRefusedPeersKept) r.refused.erase(r.refused.begin());
  }
  if (r.busy || r.spacing.due()) return;
  auto now = spacing_now();
  auto due = r.spacing.ask(now);
  if (due <= now) {
    start_renewal();
    return;
  }
  renew_when_due();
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
size_t shared_bus_renewals_failed() { return failed.load(); }

}  // namespace tarnel::platform::linux_desktop
