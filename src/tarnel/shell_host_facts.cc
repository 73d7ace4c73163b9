/*
 * Answers the platform's questions about the display by asking the shell, and keeps each reading
 * for a short age so that frequent polls share it. Monitors and window facts go through cached(),
 * the cursor and button through pointer(), and screen colours through a list of kept pixel rows.
 * One mutex guards all kept values but is released before each call to the shell; a second one
 * lets a single thread at a time read the pointer.
 */
#include "tarnel/shell_host_facts.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace tarnel {

namespace {

// Right and bottom are exclusive: x -1920 with width 1920 gives right 0. The sum is made in 64
// bits, so a signed position and an unsigned size do not mix in 32.
platform::ScreenRect to_screen(const shell::PhysicalRect& r) {
  return {r.position.x, r.position.y, int32_t(r.position.x + int64_t(r.size.width)),
          int32_t(r.position.y + int64_t(r.size.height))};
}

// A screen reading that holds at least one whole row.
bool usable_row(const Result<shell::Image>& image) {
  // Four bytes a pixel. pixel() indexes by the row's width alone, so a shorter buffer would be
  // read past its end.
  return image && image->width > 0 && image->height > 0 && image->rgba.size() >= size_t(image->width) * 4;
}

}  // namespace

ShellHostFacts::ShellHostFacts(shell::App& app, std::shared_ptr<shell::Window> main, platform::Hwnd hwnd,
                               std::function<Clock::time_point()> now)
    : app_(app), main_(std::move(main)), hwnd_(hwnd), now_(std::move(now)) {}

template <typename T, typename F>
std::optional<T> ShellHostFacts::cached(Kept<T>& kept, Clock::duration age, F&& read) {
  // Taken before the read, so a slow read counts towards the value's age. Two threads that both
  // find it stale may both read; the later store stays.
  auto now = now_();
  {
    std::lock_guard lock(mutex_);
    if (kept.value && now - kept.read < age) return kept.value;
  }
  // Never under the lock: the shell may carry the read to the main thread,
  // which may be asking for facts itself.
  std::optional<T> value = read();
  // A failure is not kept: the next call reads again.
  if (!value) return std::nullopt;
  std::lock_guard lock(mutex_);
  kept.value = value;
  kept.read = now;
  return value;
}

std::optional<ShellHostFacts::Pointer> ShellHostFacts::pointer() {
  auto kept = [this](Clock::time_point now) -> std::optional<Pointer> {
    std::lock_guard lock(mutex_);
    if (pointer_.value && now - pointer_.read < kPointerAge) return pointer_.value;
    return std::nullopt;
  };
  if (auto p = kept(now_())) return p;
  // Held across the shell call, unlike mutex_, and taken before it. A thread that waited here
  // looks at the kept reading again before asking the shell itself.
  std::lock_guard reading(pointer_reading_);
  // The time is taken anew because the wait may have been long; the reading is stored under it.
  auto now = now_();
  if (auto p = kept(now)) return p;  // read while this thread waited
  // The shell answers this from any thread, in the cheapest way it has.
  auto state = app_.pointer_state();
  if (!state) return std::nullopt;
  Pointer p{platform::Point{state->position.x, state->position.y}, state->left_button};
  std::lock_guard lock(mutex_);
  pointer_ = {p, now};
  return p;
}

std::optional<platform::Point> ShellHostFacts::cursor_pos() {
  auto p = pointer();
  return p ? p->cursor : std::nullopt;
}

bool ShellHostFacts::watch_input(std::function<void()> changed) {
  return app_.watch_pointer_input([this, changed = std::move(changed)] {
    {
      // Released before changed() runs: the mutex is not recursive, and the callback may ask for
      // facts. The lambda holds `this`, so this object must outlive the watch.
      std::lock_guard lock(mutex_);
      pointer_.value.reset();
    }
    changed();
  });
}

std::optional<bool> ShellHostFacts::left_button_down() {
  auto p = pointer();
  return p ? p->left : std::nullopt;
}

std::optional<platform::ColorRef> ShellHostFacts::pixel(int32_t x, int32_t y) {
  auto now = now_();
  auto from_row = [x](const PixelRow& row) {
    // In a row that starts at x 10, pixel 40 begins at byte (40 - 10) * 4 = 120. The alpha byte is
    // dropped.
    const uint8_t* p = &row.image.rgba[size_t(x - row.x) * 4];
    return platform::rgb(p[0], p[1], p[2]);
  };
  {
    std::lock_guard lock(mutex_);
    drop_old_rows_locked(now);
    for (const auto& row : rows_)
      if (row.covers(y, x, x)) return from_row(row);
  }
  // The run starts at x and goes right, so a later point to the left of it needs a reading of its
  // own.
  if (auto image = app_.screen_image({{x, y}, {kPixelRun, 1}}); usable_row(image)) {
    PixelRow row{x, y, std::move(*image), now};
    // Taken before the row is moved into the list, which empties this one.
    auto color = from_row(row);
    std::lock_guard lock(mutex_);
    rows_.push_back(std::move(row));
    return color;
  }
  // A shell that cannot read rows may still read single pixels.
  auto c = app_.screen_pixel({x, y});
  if (!c) return std::nullopt;
  return platform::rgb(c->r, c->g, c->b);
}

std::vector<std::optional<platform::ColorRef>> ShellHostFacts::pixels(std::span<const platform::Point> points) {
  // Each row's span, for the rows not kept.
  std::map<int32_t, std::pair<int32_t, int32_t>> spans;  // y -> first x, last x
  for (auto p : points) {
    auto [it, added] = spans.try_emplace(p.y, p.x, p.x);
    it->second.first = std::min(it->second.first, p.x);
    it->second.second = std::max(it->second.second, p.x);
  }
  auto now = now_();
  std::vector<shell::PhysicalRect> wanted;
  {
    std::lock_guard lock(mutex_);
    drop_old_rows_locked(now);
    for (auto [y, span] : spans) {
      auto [first, last] = span;
      bool kept = std::any_of(rows_.begin(), rows_.end(), [&](const PixelRow& r) { return r.covers(y, first, last); });
      // Both ends are included, hence the + 1; 64 bits keep the difference of two far-apart points
      // from overflowing.
      if (!kept) wanted.push_back({{first, y}, {uint32_t(int64_t(last) - first + 1), 1}});
    }
  }
  if (!wanted.empty()) {
    auto images = app_.screen_images(wanted);
    std::lock_guard lock(mutex_);
    // Answers are matched to requests by index, and the shorter list ends the loop. A row that
    // failed is left out.
    for (size_t i = 0; i < wanted.size() && i < images.size(); ++i) {
      if (!usable_row(images[i])) continue;
      rows_.push_back({wanted[i].position.x, wanted[i].position.y, std::move(*images[i]), now});
    }
  }
  // Rows that could not be read are tried as pixel() tries them.
  std::vector<std::optional<platform::ColorRef>> out;
  out.reserve(points.size());
  for (auto p : points) out.push_back(pixel(p.x, p.y));
  return out;
}

std::vector<std::optional<platform::ColorRef>> ShellHostFacts::pixels_behind_own(
    std::span<const platform::Point> points) {
  std::vector<shell::PhysicalPosition> at;
  at.reserve(points.size());
  for (auto p : points) at.push_back({p.x, p.y});
  std::vector<std::optional<platform::ColorRef>> out;
  out.reserve(points.size());
  for (const auto& c : app_.screen_pixels_below(hwnd_, at))
    out.push_back(c ? std::optional(platform::rgb(c->r, c->g, c->b)) : std::nullopt);
  // Keeps one answer for each point: if the shell returns fewer, the rest are empty.
  out.resize(points.size());
  return out;
}

void ShellHostFacts::drop_old_rows_locked(Clock::time_point now) {
  // A row exactly kPixelAge old is dropped. The caller holds mutex_.
  std::erase_if(rows_, [&](const PixelRow& r) { return now - r.read >= kPixelAge; });
}

std::optional<std::vector<platform::HostFacts::HostMonitor>> ShellHostFacts::monitors() {
  return cached(monitors_, kMonitorAge, [app = &app_]() -> std::optional<std::vector<HostMonitor>> {
    auto list = app->monitors();
    if (!list) return std::nullopt;
    auto primary = app->primary_monitor();
    std::vector<HostMonitor> out;
    for (const auto& m : *list) {
      HostMonitor hm;
      hm.info.monitor = to_screen({m.position, m.size});
      hm.info.work = to_screen(m.work_area);
      // Without a known primary monitor, none is marked.
      hm.info.primary = primary && *primary && **primary == m;
      // Scale 1.0 is 96 DPI, so 1.5 gives 144.
      hm.dpi = uint32_t(std::lround(m.scale_factor * 96));
      out.push_back(hm);
    }
    return out;
  });
}

std::optional<platform::ScreenRect> ShellHostFacts::own_window_rect() {
  // The facts are read together and kept even when some are missing, so an empty one stays empty
  // until the age runs out.
  auto f = cached(window_, kWindowAge, [main = main_]() -> std::optional<WindowFacts> {
    WindowFacts f;
    auto pos = main->outer_position();
    auto size = main->outer_size();
    if (pos && size) f.rect = to_screen({*pos, *size});
    if (auto v = main->is_visible()) f.visible = *v;
    if (auto s = main->scale_factor()) f.dpi = uint32_t(std::lround(*s * 96));
    return f;
  });
  return f ? f->rect : std::nullopt;
}

std::optional<bool> ShellHostFacts::own_window_visible() {
  // Called for its effect: it refreshes window_ when stale, and the visibility is then taken from
  // there under the lock.
  own_window_rect();
  std::lock_guard lock(mutex_);
  return window_.value ? window_.value->visible : std::nullopt;
}

std::optional<uint32_t> ShellHostFacts::own_window_dpi() {
  own_window_rect();
  std::lock_guard lock(mutex_);
  return window_.value ? window_.value->dpi : std::nullopt;
}

}  // namespace tarnel
