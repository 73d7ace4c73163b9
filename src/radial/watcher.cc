/*
 * Turns polled cursor and button state into a drag gesture, driving the window and page that show
 * it. tick refreshes the settings when their period has passed and, while the style is on, runs
 * mouse, which takes a press from armed through start_drag and drag_step to release and later
 * parks the window. The gesture lives in s_, while RADIAL_KEEP and RADIAL_WINDOW_CREATING are
 * flags in the shared TarnelState. start_drag must store the geometry before it places or sends an
 * anchor, because the clamping and the page's coordinates are worked out from it.
 */
#include "radial/watcher.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <fmt/format.h>

#include "settings/live_settings.h"

namespace tarnel::radial {

namespace {

// JSON has no NaN or infinity, hence null. to_chars writes the shortest text that reads back as
// the same double, at most 24 characters, so the buffer cannot run out.
std::string number_json(double v) {
  if (!std::isfinite(v)) return "null";
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

double dist(Vec a, platform::Point b) { return std::hypot(b.x - a.x, b.y - a.y); }

bool radial_style_on(const Settings& s) { return s.tarnelEnabled && s.fileDrop && s.fileMenuStyle == "radial"; }

}  // namespace

std::string radial_point_json(Vec anchor, const RadialGeometry& g) {
  return "[" + number_json((anchor.x - g.x) / g.scale) + "," + number_json((anchor.y - g.y) / g.scale) + "]";
}

void radial_window_ops(shell::App& app, TarnelState& flags) {
  flags.RADIAL_KEEP.store(false);
  auto w = app.window(kRadialLabel);
  if (!w) return;
  (void)w->set_ignore_cursor_events(true);
  (void)w->set_size_physical({kParkedSize, kParkedSize});
  (void)w->set_position_physical({0, 0});
}

void radial_window_flag(shell::App& app, bool on) {
  if (auto w = app.window(kRadialLabel)) (void)w->set_ignore_cursor_events(!on);
}

RadialWatcher::RadialWatcher(shell::App& app, platform::Platform& p, TarnelState& flags,
                             std::function<void()> request_window, Instant start)
    : log([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }),
      app_(app),
      p_(p),
      flags_(flags),
      request_window_(std::move(request_window)) {
  s_.lastSettingsRead = start - std::chrono::seconds(1);  // the first tick reads the settings
  s_.dragStartedAt = s_.lastAnchorAt = s_.releasedAt = start;
}

void RadialWatcher::tick(Instant now) {
  if (now - s_.lastSettingsRead >= kSettingsPeriod) refresh(now);
  if (!s_.active) return;
  if (p_.file_drags) p_.file_drags->catch_up();
  mouse(now);
}

void RadialWatcher::refresh(Instant now) {
  bool was = s_.active;
  s_.active = radial_style_on(current_settings(app_));
  flags_.RADIAL_MODE_ACTIVE.store(s_.active);
  if (p_.file_drags && s_.active != was) p_.file_drags->watch(s_.active);
  s_.lastSettingsRead = now;
  if (s_.active) {
    // Forgetting prevDown makes a button already held count as a new press in this same tick, with
    // the distance counted from the current cursor.
    if (!was) s_.armed = s_.shown = s_.dragging = s_.prevDown = false;
    ensure_window();
  } else if (s_.shown) {
    // Switched away mid-gesture: the drag ends without a release.
    park();
    s_.armed = s_.dragging = false;
  }
}

std::shared_ptr<shell::Window> RadialWatcher::live_window() {
  auto w = app_.window(kRadialLabel);
  if (!w) return nullptr;
  if (w == retired_.lock()) return nullptr;  // closing
  if (!w->page_ended()) return w;
  // Its page will not answer again: no events reach it and it can keep no
  // menu. A fresh window replaces it; the gesture under way ends here.
  log("[radial] halaman jendela berhenti; jendela dibuat ulang");
  // Held weakly, so it does not prolong the window's life; while the shell still lists the window,
  // the match above stops it being closed and logged again.
  retired_ = w;
  flags_.RADIAL_KEEP.store(false);
  s_.armed = s_.shown = s_.dragging = s_.interactive = false;
  // Set even if no refresh ever saw this window, so that ensure_window clears the creating flag
  // and asks anew once the label is free.
  s_.windowSeen = true;
  (void)w->close();
  return nullptr;
}

void RadialWatcher::ensure_window() {
  if (live_window()) {
    s_.windowSeen = true;
    return;
  }
  if (app_.window(kRadialLabel)) return;  // a dead one still closing
  if (s_.windowSeen) {
    // The window we had is gone (destroyed, or its page died with it): ask
    // again instead of leaving the overlay dead for the rest of the run.
    s_.windowSeen = false;
    flags_.RADIAL_WINDOW_CREATING.store(false);
  }
  if (!flags_.RADIAL_WINDOW_CREATING.exchange(true)) request_window_();
}

void RadialWatcher::mouse(Instant now) {
  auto cursor = p_.input->cursor_pos();
  // Leaving before prevDown is updated keeps a release made meanwhile for the next readable tick.
  if (!cursor) return;
  bool down = p_.input->async_key_down(platform::VK_LBUTTON);
  if (down) {
    bool new_press = !s_.prevDown;
    if (new_press) {
      s_.pressPoint = *cursor;
      // While a ring is still shown a press is not judged, so no second drag starts before it is
      // parked.
      if (!s_.shown) {
        s_.armed = eligible(*cursor);
        if (!s_.armed) s_.shown = false;
      }
    }
    // Where a drag of files announces itself only once the source program
    // has seen the pointer move, the press becomes eligible then, and the
    // distance still counts from where it began.
    if (!s_.armed && !s_.shown && p_.file_drags && p_.file_drags->files_dragged(new_press)) s_.armed = true;
    if (s_.armed && !s_.shown) {
      int dx = cursor->x - s_.pressPoint.x, dy = cursor->y - s_.pressPoint.y;
      if (dx * dx + dy * dy >= kStartDistanceSquared) start_drag(*cursor, dx, dy, now);
    } else if (s_.dragging) {
      drag_step(*cursor, now);
    }
  } else {
    if (s_.prevDown) release(now);
    if (s_.shown && !s_.dragging && !flags_.RADIAL_KEEP.load() && now - s_.releasedAt >= kParkDelay) park();
  }
  s_.prevDown = down;
}

bool RadialWatcher::eligible(platform::Point at) {
  auto& wm = *p_.windows;
  platform::Hwnd hwnd = wm.window_from_point(at);
  if (hwnd == 0) return false;
  platform::Hwnd root = wm.root_window(hwnd);
  if (root == 0) root = hwnd;
  std::string cls = wm.class_name(hwnd).value_or("");
  std::string root_cls = wm.class_name(root).value_or("");
  bool item_view = cls == "SysListView32" || cls == "DirectUIHWND";
  bool desktop_or_folder =
      root_cls == "Progman" || root_cls == "WorkerW" || root_cls == "CabinetWClass" || root_cls == "ExploreWClass";
  return item_view && desktop_or_folder;
}

Vec RadialWatcher::clamp_to_monitor(Vec v) const {
  const auto& g = s_.geometry;
  double m = kEdgeMargin * g.scale;
  // Raising hi to lo settles a monitor narrower than two margins: at 300 px and scale 1 the bounds
  // are 168 and 132, and 168 wins.
  auto clamp = [](double x, double lo, double hi) { return std::max(lo, std::min(x, std::max(hi, lo))); };
  return {clamp(v.x, g.x + m, g.x + g.width - m), clamp(v.y, g.y + m, g.y + g.height - m)};
}

void RadialWatcher::start_drag(platform::Point cursor, int dx, int dy, Instant now) {
  auto window = live_window();
  if (!window) {
    log("[radial] drag terdeteksi tapi jendela belum siap");
    s_.armed = s_.shown = false;
    return;
  }
  std::optional<shell::Monitor> monitor;
  // Upper edges are exclusive, so a point on the seam between two monitors belongs to one; outside
  // them all the primary is used.
  if (auto list = app_.monitors())
    for (auto& m : *list)
      if (m.position.x <= cursor.x && cursor.x < m.position.x + int64_t(m.size.width) && m.position.y <= cursor.y &&
          cursor.y < m.position.y + int64_t(m.size.height)) {
        monitor = m;
        break;
      }
  if (!monitor)
    if (auto primary = app_.primary_monitor()) monitor = *primary;
  if (!monitor) {
    s_.armed = s_.shown = false;
    return;
  }
  (void)window->set_ignore_cursor_events(true);
  (void)window->set_position_physical(monitor->position);
  (void)window->set_size_physical(monitor->size);
  (void)window->set_always_on_top(true);
  (void)window->show();
  s_.geometry = {monitor->scale_factor, monitor->position.x, monitor->position.y, int32_t(monitor->size.width),
                 int32_t(monitor->size.height)};

  const auto& g = s_.geometry;
  double sc = g.scale, m = kEdgeMargin * sc;
  double d = std::sqrt(double(dx) * dx + double(dy) * dy);
  Vec at{double(cursor.x), double(cursor.y)};
  bool placed = false;
  if (d > 0) {
    // A step of (30, 40) ending at (430, 540) has d = 50, so at scale 1 the anchor lands at (430 +
    // 129.6, 540 + 172.8).
    Vec ahead{cursor.x + kLead * sc * dx / d, cursor.y + kLead * sc * dy / d};
    if (ahead.x >= g.x + m && ahead.x <= g.x + g.width - m && ahead.y >= g.y + m && ahead.y <= g.y + g.height - m) {
      s_.anchor = ahead;
      placed = true;
    }
  }
  if (!placed) s_.anchor = clamp_to_monitor(at);
  s_.lastEmittedAnchor = s_.anchor;
  s_.everInside = dist(s_.anchor, cursor) <= kInsideRadius * sc;
  emit("radial-start", radial_point_json(s_.anchor, g));
  s_.lastAnchorAt = now;
  s_.interactive = true;
  radial_window_flag(app_, true);
  s_.dragStartedAt = now;
  log(fmt::format("[radial] overlay aktif di ({}, {})", cursor.x, cursor.y));
  s_.armed = false;
  s_.dragging = true;
  // Run in the same tick to set shown and, if RADIAL_KEEP cancels the grace while the cursor is
  // outside, to take mouse input away again.
  drag_step(cursor, now);
}

void RadialWatcher::drag_step(platform::Point cursor, Instant now) {
  double sc = s_.geometry.scale;
  double d = dist(s_.anchor, cursor);
  s_.inside = d <= kInsideRadius * sc;
  // At scale 1 this is 306 px until an earlier step has found the cursor inside, then 250 px.
  double limit = (s_.everInside ? kTrailAfter : kTrailBefore) * sc + kInsideRadius * sc;
  if (d > limit) {
    // Shortens the line from cursor to anchor to the limit: anchor x 636 and cursor x 100 give k =
    // 306 / 536 and a new x of 406.
    double k = limit / d;
    s_.anchor = clamp_to_monitor({cursor.x - (cursor.x - s_.anchor.x) * k, cursor.y - (cursor.y - s_.anchor.y) * k});
  }
  bool grace = flags_.RADIAL_KEEP.load() ? false : now - s_.dragStartedAt < kStartGrace;
  bool want = s_.inside || grace;
  if (want != s_.interactive) {
    radial_window_flag(app_, want);
    s_.interactive = want;
  }
  s_.everInside = s_.everInside || s_.inside;
  // An anchor held back here stays unequal to the last one sent, so a later tick or the release
  // sends it.
  if (!(s_.anchor == s_.lastEmittedAnchor) && now - s_.lastAnchorAt >= kAnchorPeriod) {
    emit("radial-anchor", radial_point_json(s_.anchor, s_.geometry));
    s_.lastAnchorAt = now;
    s_.lastEmittedAnchor = s_.anchor;
  }
  s_.shown = true;
}

void RadialWatcher::release(Instant now) {
  // Any release restarts the park delay, even that of a press that started no drag while the ring
  // was shown.
  s_.releasedAt = now;
  s_.armed = false;
  if (!s_.dragging) return;
  if (!(s_.anchor == s_.lastEmittedAnchor)) {
    emit("radial-anchor", radial_point_json(s_.anchor, s_.geometry));
    s_.lastEmittedAnchor = s_.anchor;
  }
  // inside dates from the last tick with the button down; the cursor at the release itself is not
  // measured.
  emit("radial-release", s_.inside ? "true" : "false");
  if (s_.inside && !s_.interactive) {
    radial_window_flag(app_, true);
    s_.interactive = true;
  }
  s_.dragging = false;
}

void RadialWatcher::park() {
  radial_window_ops(app_, flags_);
  s_.interactive = false;
  s_.shown = false;
}

void RadialWatcher::emit(const char* event, const std::string& payload) {
  (void)app_.emit_to(kRadialLabel, event, payload);
}

}  // namespace tarnel::radial
