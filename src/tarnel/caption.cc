/*
 * Keeps the main window topmost, but sends it to the bottom of the z-order while the cursor, over
 * its shape, points at the buttons or tabs of the window beneath. behind_tracker_step decides this
 * on each call, and caption_scan_step finds the targets that geometry alone cannot give by walking
 * that window's UI Automation tree. The two meet through TarnelState: the tracker posts a request
 * and wakes the scanner, and a later tracker step uses the result if it is fresh and for the same
 * window. BehindTracker carries the drop, the kept shape and the last reassertion from step to
 * step.
 */
#include "tarnel/caption.h"

#include <algorithm>
#include <array>
#include <stack>
#include <string_view>

#include "tarnel/click_through.h"

namespace tarnel {

using platform::Hwnd;
using platform::InsertAfter;
using platform::Point;
using platform::ScreenRect;

namespace {

constexpr uint32_t kZFlags = platform::SWP_NOACTIVATE | platform::SWP_NOMOVE | platform::SWP_NOSIZE;

bool is_taskbar_class(const std::string& c) { return c == "Shell_TrayWnd" || c == "Shell_SecondaryTrayWnd"; }

// taskbar_hit_proc: the point lies on a visible taskbar window.
bool over_taskbar(platform::WindowManager& wm, Point pt) {
  for (Hwnd h : wm.enum_windows()) {
    if (!wm.is_window_visible(h)) continue;
    auto cls = wm.class_name(h);
    if (!cls || !is_taskbar_class(*cls)) continue;
    if (auto r = wm.window_rect(h); r && r->contains(pt)) return true;
  }
  return false;
}

// window_under_cursor_proc: the first ordinary window under the point, with
// its rectangle.
std::optional<std::pair<Hwnd, ScreenRect>> window_under(platform::WindowManager& wm, Hwnd main, Point pt) {
  static constexpr std::array<std::string_view, 5> kSkipped = {"Progman", "WorkerW", "Shell_TrayWnd",
                                                               "Shell_SecondaryTrayWnd", "NotifyIconOverflowWindow"};
  for (Hwnd h : wm.enum_windows()) {
    if (h == main || !wm.is_window_visible(h) || wm.is_iconic(h)) continue;
    // A cloaked window still counts as visible though nothing of it is on the screen.
    if (auto cloaked = wm.dwm_cloaked(h); cloaked && *cloaked != 0) continue;
    auto ex = wm.ex_style(h).value_or(0);
    if (ex & (platform::WS_EX_TRANSPARENT | platform::WS_EX_TOOLWINDOW)) continue;
    auto cls = wm.class_name(h).value_or("");
    if (std::find(kSkipped.begin(), kSkipped.end(), cls) != kSkipped.end()) continue;
    // The frame bounds leave out the invisible resize borders that the window rectangle includes,
    // which would shift the button strip past the buttons.
    auto rect = wm.dwm_extended_frame_bounds(h);
    if (!rect) rect = wm.window_rect(h);
    if (!rect) continue;
    if (rect->contains(pt)) return std::pair{h, *rect};
  }
  return std::nullopt;
}

bool intersects_strictly(const ScreenRect& a, const ScreenRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// taskbar_overlap_proc: a visible taskbar above `main` in z-order lies over it.
bool taskbar_overlaps(platform::WindowManager& wm, Hwnd main) {
  auto mine = wm.window_rect(main);
  if (!mine) return false;
  for (Hwnd h : wm.enum_windows()) {
    // Windows come from the top of the z-order down: a taskbar not met before main lies beneath
    // it.
    if (h == main) return false;
    if (!wm.is_window_visible(h)) continue;
    auto cls = wm.class_name(h);
    if (!cls || !is_taskbar_class(*cls)) continue;
    if (auto r = wm.window_rect(h); r && intersects_strictly(*r, *mine)) return true;
  }
  return false;
}

bool has_topmost(platform::WindowManager& wm, Hwnd main) {
  auto ex = wm.ex_style(main);
  return ex && (*ex & platform::WS_EX_TOPMOST);
}

void come_back(platform::WindowManager& wm, Hwnd main, BehindTracker& t, SteadyTime now) {
  (void)wm.set_window_pos(main, InsertAfter::NoTopmost, kZFlags);
  (void)wm.set_window_pos(main, InsertAfter::Topmost, kZFlags);
  // Restarts the interval that topmost_keeper waits before it acts on a lost topmost flag.
  t.last_reassert = now;
  t.behind = false;
}

// True when it found the window in order (topmost, no taskbar over it): the
// tracker's rest is decided on that reading rather than a second walk.
bool topmost_keeper(platform::WindowManager& wm, Hwnd main, BehindTracker& t, SteadyTime now) {
  bool overlap = taskbar_overlaps(wm, main);
  bool topmost = has_topmost(wm, main);
  if (!overlap && topmost) return true;
  // A taskbar over the window is answered at once; a lost topmost flag alone waits for the
  // interval.
  auto interval = overlap ? std::chrono::milliseconds(0) : kTopmostInterval;
  if (now - t.last_reassert < interval) return false;
  t.last_reassert = now;
  if (overlap && topmost) {
    (void)wm.set_window_pos(main, InsertAfter::Topmost, kZFlags);
    // Raising within the topmost band was enough. Still false, so the tracker rests only after a
    // later step finds the order right.
    if (!taskbar_overlaps(wm, main)) return false;
  }
  (void)wm.set_window_pos(main, InsertAfter::NoTopmost, kZFlags);
  (void)wm.set_window_pos(main, InsertAfter::Topmost, kZFlags);
  return false;
}

// Whether the cursor, over the shape, points at a caption target of the
// window under it.
bool wants_drop(platform::Platform& p, TarnelState& state, Hwnd main, const std::vector<ScreenRect>& rects,
                std::optional<Point> cursor, SteadyTime now) {
  if (!cursor || !in_any(rects, *cursor)) return false;
  auto& wm = *p.windows;
  if (over_taskbar(wm, *cursor)) return false;
  auto under = window_under(wm, main, *cursor);
  if (!under) return false;
  auto [w, r] = *under;
  uint32_t dpi = wm.dpi_for_window(w);
  double s = dpi == 0 ? 1.0 : dpi / 96.0;
  int32_t strip_h = int32_t(kButtonStripHeight * s);
  int32_t strip_w = int32_t(kButtonStripWidth * s);
  int32_t band_h = int32_t(kCaptionBandHeight * s);
  // The strip at the top right counts by position alone, without a scan. The point is already
  // known to lie inside r, so the two outer edges need no test.
  if (cursor->y < r.top + strip_h && cursor->x >= r.right - strip_w) return true;
  if (cursor->y >= r.top + band_h) return false;
  // Read before the new request replaces it: the new one is always fresh and would hide that the
  // scanner had none to work on.
  auto before = state.CAPTION_SCAN_REQUEST.get();
  state.CAPTION_SCAN_REQUEST.set(CaptionScanRequest{w, r.top + band_h, now});
  if (!before.time || !scan_fresh(*before.time, now)) state.SCAN_WAKE.notify();  // the scanner may be asleep
  auto result = state.CAPTION_SCAN_RESULT.get();
  // Until a scan of this very window arrives there is no drop, so the first step over a new window
  // usually just posts the request.
  if (!result.time || result.hwnd != w || !scan_fresh(*result.time, now)) return false;
  return in_any(result.rects, *cursor);
}

}  // namespace

// The limit itself is still fresh, and so is a time later than now, whose difference is negative.
bool scan_fresh(SteadyTime then, SteadyTime now) { return now - then <= kScanFreshness; }

// Returns true on the step that drops the window, false on the one that ends the drop, and nothing
// while that state stays the same.
std::optional<bool> behind_tracker_step(platform::Platform& p, TarnelState& state, const HitRectState& hit,
                                        Hwnd main, BehindInputs in, BehindTracker& t, SteadyTime now) {
  t.at_rest = true;
  if (in.paused || !in.enabled) return std::nullopt;
  auto& wm = *p.windows;
  if (!wm.is_window_visible(main)) {
    if (!t.behind) return std::nullopt;
    // Hidden while behind: only the flag is cleared, and topmost_keeper restores the order once
    // the window shows again.
    t.behind = false;
    return false;
  }
  t.at_rest = false;
  // The shape is only needed to decide on a drop.
  if (!t.behind && in.avoid_caption) t.kept_rects = tarnel_hit_rects(wm, hit, main);
  // Read once: the drop and the rest below are decided on the same reading.
  std::optional<Point> cursor;
  if (in.avoid_caption)
    if (auto c = p.input->cursor_pos()) cursor = *c;
  // While behind, kept_rects is still the shape from the step that dropped, so a cursor leaving
  // that area ends the drop.
  bool drop = in.avoid_caption && wants_drop(p, state, main, t.kept_rects, cursor, now);
  if (drop) {
    if (t.behind) return std::nullopt;
    (void)wm.set_window_pos(main, InsertAfter::NoTopmost, kZFlags);
    (void)wm.set_window_pos(main, InsertAfter::Bottom, kZFlags);
    t.behind = true;
    return true;
  }
  // Also reached when avoid_caption was turned off or the cursor could not be read, since both
  // leave drop false.
  if (t.behind) {
    come_back(wm, main, t, now);
    return false;
  }
  // A cursor on the shape (or unread) is where a drop is decided: no rest.
  bool cursor_on_shape = in.avoid_caption && (!cursor || in_any(t.kept_rects, *cursor));
  // The keeper stands first because it also repairs the order; after the && it would be skipped
  // while the cursor is on the shape.
  t.at_rest = topmost_keeper(wm, main, t, now) && !cursor_on_shape;
  return std::nullopt;
}

std::vector<ScreenRect> scan_caption(platform::UiaSession& uia, Hwnd hwnd, int32_t band_bottom) {
  std::vector<ScreenRect> found;
  auto root = uia.element_from_handle(hwnd);
  if (!root) return found;
  std::stack<std::pair<platform::UiaElement, int>> todo;
  todo.push({*root, 0});
  int examined = 0;
  while (!todo.empty()) {
    auto [el, depth] = todo.top();
    todo.pop();
    for (auto child = uia.first_child(el); child; child = uia.next_sibling(*child)) {
      // Past the element limit the scan ends with what it has found so far.
      if (++examined > kScanMaxElements) return found;
      ScreenRect r = uia.bounding_rect(*child).value_or(ScreenRect{});
      bool has_rect = !r.empty();
      int type = uia.control_type(*child).value_or(0);
      // Skips the whole subtree. An element without a rectangle is not skipped here, as its
      // children may have their own.
      if (has_rect && r.top >= band_bottom) continue;
      // A tab needs only to start inside the band, a button must also end there: with band_bottom
      // 40, a tab from 10 to 50 is taken, while such a button is merely searched for children.
      if (has_rect && type == platform::UIA_TabItemControlTypeId) {
        found.push_back(r);
      } else if (has_rect && type == platform::UIA_ButtonControlTypeId && r.bottom <= band_bottom) {
        found.push_back(r);
      } else if (type != platform::UIA_TabItemControlTypeId && type != platform::UIA_DocumentControlTypeId &&
                 depth + 1 < kScanMaxDepth) {
        todo.push({*child, depth + 1});
      }
    }
  }
  return found;
}

bool caption_scan_step(platform::UiaClient& uia, TarnelState& state, SteadyTime now) {
  auto request = state.CAPTION_SCAN_REQUEST.get();
  if (!request.time || !scan_fresh(*request.time, now)) return false;
  auto rects = scan_caption(*uia.open_session(), request.hwnd, request.band_bottom);
  // Stamped with the time passed in, not the time the scan ended, so a slow scan uses up part of
  // its own freshness.
  state.CAPTION_SCAN_RESULT.set(CaptionScanResult{std::move(rects), now, request.hwnd});
  return true;
}

}  // namespace tarnel
