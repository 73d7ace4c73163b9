/*
 * Opens a connection to the compositor, keeps the list of globals it offers and reads its events
 * under a deadline and a size limit. Reading goes through dispatch_until(); roundtrip() is that
 * loop waiting for the answer to a sync, and open() uses one round trip to collect the first list.
 * Handlers run inside the loop, on the caller's thread. The first failure is stored in error_,
 * which also serves as the mark that the connection is gone, so the loop checks it again after
 * handlers have run.
 */
#include "platform/linux/wayland/wayland_connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <wayland-client.h>

namespace tarnel::platform::linux_desktop {

namespace {

// libwayland reads into a buffer of 4 KiB: a read takes at most that much.
constexpr size_t kReadBufferBytes = 4096;

// The time left in whole milliseconds, as poll() takes it. A deadline that has passed gives 0, not
// a negative number, which poll() would take as waiting without end.
int ms_until(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return int(std::clamp<int64_t>(left.count(), 0, 60'000));
}

}  // namespace

// With XDG_RUNTIME_DIR=/run/user/1000, the name wayland-0 gives /run/user/1000/wayland-0. An
// absolute path needs no runtime folder.
std::string wayland_display_from_environment() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return {};
  if (name[0] == '/') return name;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  return std::string(runtime) + "/" + name;
}

Result<std::unique_ptr<WaylandConnection>> WaylandConnection::open(const std::string& display) {
  if (display.empty()) return fail("no Wayland display");
  // Never null: libwayland would then take WAYLAND_SOCKET, the toolkit's.
  wl_display* d = wl_display_connect(display.c_str());
  if (!d) return fail("cannot connect to " + display + " (" + std::strerror(errno) + ")");
  // Owns the display from here on, so a failed listing below also disconnects it.
  std::unique_ptr<WaylandConnection> c(new WaylandConnection(d));
  static const wl_registry_listener listener = {.global = on_global, .global_remove = on_global_remove};
  c->registry_ = wl_display_get_registry(d);
  wl_registry_add_listener(c->registry_, &listener, c.get());
  // The globals are sent before the sync's answer, so the list is complete when this returns true.
  if (!c->roundtrip(Clock::now() + kAnswerLimit)) return fail(display + ": " + c->error());
  c->listed_ = true;
  return c;
}

// Whatever a caller bound must be destroyed before this, as the disconnect frees the display those
// objects use.
WaylandConnection::~WaylandConnection() {
  if (registry_) wl_registry_destroy(registry_);
  if (display_) wl_display_disconnect(display_);
}

// Gives the first match when several globals share an interface, as outputs do. The pointer leads
// into globals_, so it is good only until events are read again.
const WaylandGlobal* WaylandConnection::find(std::string_view interface) const {
  auto it = std::ranges::find(globals_, interface, &WaylandGlobal::interface);
  return it == globals_.end() ? nullptr : &*it;
}

void* WaylandConnection::bind(const WaylandGlobal& global, const wl_interface* interface, uint32_t max_version) {
  return wl_registry_bind(registry_, global.name, interface, std::min(global.version, max_version));
}

void WaylandConnection::on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version) {
  auto* c = static_cast<WaylandConnection*>(data);
  // Events already queued are still delivered after a drop; this keeps them from growing the list.
  if (!c->alive()) return;
  if (c->globals_.size() >= kMaxGlobals) {
    c->drop("the compositor offers more than " + std::to_string(kMaxGlobals) + " globals");
    return;
  }
  c->globals_.push_back({name, interface, version});
  if (c->listed_ && c->changed_) c->changed_(c->globals_.back(), true);
}

void WaylandConnection::on_global_remove(void* data, wl_registry*, uint32_t name) {
  auto* c = static_cast<WaylandConnection*>(data);
  auto it = std::ranges::find(c->globals_, name, &WaylandGlobal::name);
  if (it == c->globals_.end()) return;
  // Copied before the erase, so that the callback gets a whole global that is no longer in the
  // list.
  WaylandGlobal gone = *it;
  c->globals_.erase(it);
  if (c->changed_) c->changed_(gone, false);
}

// The first reason is kept, since later failures tend to follow from it. An empty reason is
// replaced because an empty error_ means alive.
void WaylandConnection::drop(std::string why) {
  if (error_.empty()) error_ = why.empty() ? "dropped" : std::move(why);
}

bool WaylandConnection::failed(std::string_view what) {
  int code = wl_display_get_error(display_);
  drop(std::string(what) + (code ? std::string(": ") + std::strerror(code) : std::string()));
  return false;
}

// Each turn handles queued events, sends our requests, then polls and reads. `done` is tested
// before the deadline matters, so an answer that has already arrived counts even when time is up.
bool WaylandConnection::dispatch_until(const std::function<bool()>& done, Clock::time_point deadline) {
  size_t read = 0;
  for (;;) {
    if (!alive()) return false;
    if (wl_display_dispatch_pending(display_) < 0) return failed("the compositor broke the connection");
    if (!alive()) return false;  // a handler dropped it
    if (done && done()) return true;
    // What we asked for must reach the compositor before its answer is
    // waited for.
    while (wl_display_flush(display_) < 0) {
      if (errno != EAGAIN) return failed("cannot write to the compositor");
      pollfd out{wl_display_get_fd(display_), POLLOUT, 0};
      if (poll(&out, 1, ms_until(deadline)) <= 0) {
        drop("the compositor does not read what we send");
        return false;
      }
    }
    // A successful prepare must be ended by either wl_display_read_events() or
    // wl_display_cancel_read(), which is why the branch without data cancels before it leaves.
    if (wl_display_prepare_read(display_) != 0) continue;  // events already queued
    pollfd in{wl_display_get_fd(display_), POLLIN, 0};
    int ready = poll(&in, 1, done ? ms_until(deadline) : 0);
    if (ready <= 0) {
      wl_display_cancel_read(display_);
      if (ready < 0 && errno == EINTR) continue;
      return !done;  // nothing more arrived: a plain read is over, a wait timed out
    }
    if (wl_display_read_events(display_) < 0) return failed("cannot read from the compositor");
    // Counts every read as a full 4 KiB, however little it brought: 256 reads reach the 1 MiB
    // limit and the 257th drops the connection.
    if (++read * kReadBufferBytes > kMaxReadBytes) {
      drop("the compositor sends more than " + std::to_string(kMaxReadBytes / 1024) + " KiB at once");
      return false;
    }
  }
}

bool WaylandConnection::roundtrip(Clock::time_point deadline) {
  if (!alive()) return false;
  bool answered = false;
  static const wl_callback_listener listener = {
      .done = [](void* data, wl_callback*, uint32_t) { *static_cast<bool*>(data) = true; }};
  wl_callback* sync = wl_display_sync(display_);
  wl_callback_add_listener(sync, &listener, &answered);
  bool ok = dispatch_until([&] { return answered; }, deadline);
  // Destroyed on failure too: the listener points at `answered` on this stack frame, and a late
  // answer would write there after the return.
  wl_callback_destroy(sync);
  // A missed deadline ends the connection for good. If it was dropped inside the loop, that reason
  // stands.
  if (!ok && alive()) drop("the compositor did not answer within its time");
  return ok;
}

}  // namespace tarnel::platform::linux_desktop
