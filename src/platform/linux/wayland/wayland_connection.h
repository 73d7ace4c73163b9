#pragma once
// A Wayland client connection of our own, apart from the toolkit's: the
// facilities that read the compositor (the foreground program, the backdrop)
// each open one and use it only from their own calls, under their own lock.
// No thread of ours reads it: each call reads what has arrived, and waits
// only for an answer it asked for, never longer than its deadline.
//
// Bounded: a compositor that does not answer the first listing within
// kAnswerLimit, offers more than kMaxGlobals globals, sends more than
// kMaxReadBytes within one call or breaks the protocol is dropped, and from
// then on the connection reads as gone (alive() false, error() says why).
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

struct wl_display;
struct wl_registry;
struct wl_interface;

namespace tarnel::platform::linux_desktop {

struct WaylandGlobal {
  uint32_t name = 0;
  std::string interface;
  uint32_t version = 0;
};

// The compositor's socket as WAYLAND_DISPLAY names it (an absolute path, or
// a name in XDG_RUNTIME_DIR); empty when the session is not a Wayland one.
// WAYLAND_SOCKET, a descriptor handed to the toolkit, is never taken.
std::string wayland_display_from_environment();

class WaylandConnection {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kAnswerLimit = std::chrono::milliseconds(2000);
  static constexpr size_t kMaxGlobals = 512;
  static constexpr size_t kMaxReadBytes = 1 << 20;

  // Connects to `display` and lists the globals it offers.
  static Result<std::unique_ptr<WaylandConnection>> open(const std::string& display);
  ~WaylandConnection();
  WaylandConnection(const WaylandConnection&) = delete;
  WaylandConnection& operator=(const WaylandConnection&) = delete;

  wl_display* display() const { return display_; }
  const std::vector<WaylandGlobal>& globals() const { return globals_; }
  // The global offering `interface`, or null.
  const WaylandGlobal* find(std::string_view interface) const;
  // Binds a global at the lower of its version and `max_version`.
  void* bind(const WaylandGlobal& global, const wl_interface* interface, uint32_t max_version);
  // Told of globals that come (true) or go (false) after the first listing,
  // while events are read.
  void on_global_change(std::function<void(const WaylandGlobal&, bool added)> changed) {
    changed_ = std::move(changed);
  }

  // Reads and handles what has arrived, waiting until `done` holds or
  // `deadline` passes; false when `done` did not come or the connection is
  // gone. With no `done`, reads only what is already there.
  bool dispatch_until(const std::function<bool()>& done, Clock::time_point deadline);
  bool dispatch_arrived() { return dispatch_until(nullptr, Clock::now()); }
  // A wl_display.sync answered before `deadline`: every event sent before it
  // has been handled.
  bool roundtrip(Clock::time_point deadline);

  bool alive() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  // Marks the connection gone (the caller saw the compositor misbehave).
  void drop(std::string why);

 private:
  explicit WaylandConnection(wl_display* display) : display_(display) {}
  // Marks the connection gone with the display's own error, if it has one.
  bool failed(std::string_view what);
  static void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
  static void on_global_remove(void* data, wl_registry* registry, uint32_t name);

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  std::vector<WaylandGlobal> globals_;
  bool listed_ = false;  // the first listing is over
  std::function<void(const WaylandGlobal&, bool)> changed_;
  std::string error_;
};

}  // namespace tarnel::platform::linux_desktop
