#pragma once
// Caption avoidance: the tarnel drops behind the window under the cursor while
// the cursor points at a caption button, tab or button under the shape, and
// comes back when it leaves. The same tracker keeps the tarnel topmost.
#include <chrono>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "tarnel/hit_rects.h"
#include "tarnel/tarnel_state.h"

namespace tarnel {

inline constexpr double kButtonStripHeight = 36;
inline constexpr double kButtonStripWidth = 190;
inline constexpr double kCaptionBandHeight = 46;
inline constexpr auto kScanFreshness = std::chrono::milliseconds(1500);
inline constexpr auto kTopmostInterval = std::chrono::milliseconds(200);
inline constexpr int kScanMaxElements = 500;
inline constexpr int kScanMaxDepth = 12;

// What the behind tracker remembers between cycles.
struct BehindTracker {
  bool behind = false;
  std::vector<platform::ScreenRect> kept_rects;
  SteadyTime last_reassert;
  // Set by each step: it found nothing to keep an eye on (off or paused; or
  // in front, topmost, no taskbar over it and the cursor off the shape), so
  // the next step changes nothing until an input does.
  bool at_rest = false;
};

struct BehindInputs {
  bool enabled = false;
  bool paused = false;
  bool avoid_caption = true;
};

// One tracker cycle. Changes the z-order of `main` directly; returns the
// `tarnel-behind` value to send, if any.
std::optional<bool> behind_tracker_step(platform::Platform& p, TarnelState& state, const HitRectState& rects,
                                        platform::Hwnd main, BehindInputs in, BehindTracker& tracker, SteadyTime now);

// True when a request or result made at `then` still counts at `now`.
bool scan_fresh(SteadyTime then, SteadyTime now);

// The tabs and buttons of a window's caption band, walking its control view.
// The elements met stay held by the session until the caller ends it.
std::vector<platform::ScreenRect> scan_caption(platform::UiaSession& uia, platform::Hwnd hwnd, int32_t band_bottom);

// One scanner cycle: answers a fresh request in a session of its own, so
// every element of the walk is released before the cycle ends. False when
// there was none: until the tracker asks again (SCAN_WAKE), nothing to do.
bool caption_scan_step(platform::UiaClient& uia, TarnelState& state, SteadyTime now);

}  // namespace tarnel
