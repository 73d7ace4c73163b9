#pragma once
// The radial watcher: notices a left-button file drag that starts on the
// desktop or in a folder window, raises the `radial` window over the cursor's
// monitor and tells its page where the ring goes.
//
// RadialWatcher is the loop body as a step machine: the thread waits 8 ms and
// calls tick with the time, or rests while at_rest() (tarnel/rest.h); tests
// drive it with a virtual clock. It reads the
// cursor, the button and the window under the cursor through the platform,
// and reaches the `radial` window and the page through the shell.
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "platform/platform.h"
#include "shell/shell.h"
#include "tarnel/tarnel_state.h"

namespace tarnel::radial {

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using namespace std::chrono_literals;

inline constexpr auto kTickWait = 8ms;
inline constexpr auto kSettingsPeriod = 150ms;
inline constexpr auto kAnchorPeriod = 14ms;
inline constexpr auto kStartGrace = 600ms;
inline constexpr auto kParkDelay = 450ms;
inline constexpr int kStartDistanceSquared = 196;  // 14 px
inline constexpr double kInsideRadius = 160;      // logical px
inline constexpr double kEdgeMargin = 168;        // ring to monitor edge
inline constexpr double kLead = 216;              // anchor ahead of the cursor
inline constexpr double kTrailBefore = 146;       // follow slack before first inside
inline constexpr double kTrailAfter = 90;
inline constexpr uint32_t kParkedSize = 32;

inline constexpr const char* kRadialLabel = "radial";

struct RadialGeometry {
  double scale = 0;
  int32_t x = 0, y = 0, width = 0, height = 0;
};

struct Vec {
  double x = std::numeric_limits<double>::quiet_NaN();
  double y = std::numeric_limits<double>::quiet_NaN();
  bool operator==(const Vec&) const = default;  // NaN never equals: a first anchor always goes out
};

// The thread's own state between ticks.
struct RadialWatchState {
  bool active = false;
  Instant lastSettingsRead;
  bool prevDown = false;
  bool armed = false;
  platform::Point pressPoint;
  bool shown = false;
  bool dragging = false;
  bool interactive = false;
  bool inside = true;
  bool everInside = false;
  Vec anchor;
  Vec lastEmittedAnchor;
  RadialGeometry geometry;
  Instant dragStartedAt, lastAnchorAt, releasedAt;
  // The radial window has been seen since it was last asked for: when it is
  // missing later, it went away and is asked for again.
  bool windowSeen = false;
};

// The page's point: the anchor in logical px from the window's top-left
// corner, as a JSON array; a coordinate that is not finite is null.
std::string radial_point_json(Vec anchor, const RadialGeometry& g);

// Parks the radial window: 32 x 32 physical px at the origin, letting the
// mouse through. Clears RADIAL_KEEP.
void radial_window_ops(shell::App& app, TarnelState& flags);
// on: the radial window takes mouse input.
void radial_window_flag(shell::App& app, bool on);

class RadialWatcher {
 public:
  // request_window spawns the window's creation; it is called at most once
  // while RADIAL_WINDOW_CREATING stays set.
  RadialWatcher(shell::App& app, platform::Platform& p, TarnelState& flags, std::function<void()> request_window,
                Instant start);

  // One loop pass, after the 8 ms wait.
  void tick(Instant now);

  // After a tick: nothing is pending but a press or a settings change (the
  // style is off, or no button is down and no ring is shown), so the
  // thread may rest until an input changes.
  bool at_rest() const { return !s_.active || (!s_.prevDown && !s_.shown && !s_.dragging); }

  const RadialWatchState& state() const { return s_; }
  // Where the diagnostic lines go (standard error); tests collect them.
  std::function<void(const std::string&)> log;

 private:
  void refresh(Instant now);
  void ensure_window();
  // The radial window when it exists and its page runs. One whose page ended
  // is closed here (once) and counts as gone, so that a new one is built.
  std::shared_ptr<shell::Window> live_window();
  void mouse(Instant now);
  bool eligible(platform::Point at);
  void start_drag(platform::Point cursor, int dx, int dy, Instant now);
  void drag_step(platform::Point cursor, Instant now);
  void release(Instant now);
  void park();
  Vec clamp_to_monitor(Vec v) const;
  void emit(const char* event, const std::string& payload);

  shell::App& app_;
  platform::Platform& p_;
  TarnelState& flags_;
  std::function<void()> request_window_;
  RadialWatchState s_;
  // A window closed for its dead page, until the shell lets it go.
  std::weak_ptr<shell::Window> retired_;
};

}  // namespace tarnel::radial
