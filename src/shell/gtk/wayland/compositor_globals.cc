/*
 * Connects to the compositor separately, lists its registry and reports whether the wanted
 * interface was announced. The listeners write into a Scan on compositor_offers' stack while its
 * loop reads and dispatches events, until the sync's answer sets `done` or the deadline passes.
 */
#include "shell/gtk/wayland/compositor_globals.h"

#include <poll.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

namespace tarnel::shell::gtk::wayland {

namespace {

struct Scan {
  std::string_view wanted;
  bool found = false;
  size_t seen = 0;
  bool done = false;
};

void on_global(void* data, wl_registry*, uint32_t, const char* interface, uint32_t) {
  auto* scan = static_cast<Scan*>(data);
  // The 4096th global is still compared, the 4097th is only counted: a wanted interface announced
  // that late reads as not offered.
  if (++scan->seen > kMaxGlobals) return;
  if (interface && scan->wanted == interface) scan->found = true;
}

// Does nothing but must exist: libwayland aborts on an event whose handler is null.
void on_global_remove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener{on_global, on_global_remove};

void on_sync_done(void* data, wl_callback*, uint32_t) { static_cast<Scan*>(data)->done = true; }

const wl_callback_listener kSyncListener{on_sync_done};

}  // namespace

std::optional<bool> compositor_offers(const std::string& display, std::string_view interface,
                                      std::chrono::milliseconds limit) {
  wl_display* d = wl_display_connect(display.empty() ? nullptr : display.c_str());
  if (!d) return std::nullopt;
  Scan scan{interface};
  wl_registry* registry = wl_display_get_registry(d);
  wl_registry_add_listener(registry, &kRegistryListener, &scan);
  // The sync's answer comes after every global the registry announces.
  wl_callback* sync = wl_display_sync(d);
  wl_callback_add_listener(sync, &kSyncListener, &scan);
  auto deadline = std::chrono::steady_clock::now() + limit;
  bool failed = false;
  while (!scan.done && !failed) {
    // A read can be prepared only while the queue is empty, so queued events are dispatched first.
    // That may already set `done`, hence the check that follows. Once prepared, a read must be
    // carried out or cancelled, so each earlier way out cancels it.
    while (wl_display_prepare_read(d) != 0)
      if (wl_display_dispatch_pending(d) < 0) failed = true;
    if (failed || scan.done) {
      wl_display_cancel_read(d);
      break;
    }
    if (wl_display_flush(d) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(d);
      failed = true;
      break;
    }
    // Worked out afresh on each pass, so neither a stream of events nor a signal extends the
    // limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      wl_display_cancel_read(d);
      failed = true;
      break;
    }
    pollfd p{wl_display_get_fd(d), POLLIN, 0};
    int ready = poll(&p, 1, int(left.count()));
    if (ready <= 0) {
      wl_display_cancel_read(d);
      if (ready < 0 && errno == EINTR) continue;
      failed = true;
      break;
    }
    if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0) failed = true;
  }
  wl_callback_destroy(sync);
  wl_registry_destroy(registry);
  wl_display_disconnect(d);
  // Failure outweighs a match: an interface seen before the deadline still gives none if the
  // sync's answer never came.
  if (failed) return std::nullopt;
  return scan.found;
}

}  // namespace tarnel::shell::gtk::wayland
