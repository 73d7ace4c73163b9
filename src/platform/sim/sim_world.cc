/*
 * Keeps a simulated Windows desktop in memory and answers the platform interfaces from it. Tests
 * or a scenario fill the world, platform() hands it out as separate facilities, and the calls then
 * read or change the same windows, bars, paints and element trees. A bound HostFacts takes
 * precedence for monitors, cursor, left button, pixels and our own window. One recursive mutex
 * guards the state, so a method holding it can call another; window procedures and input watchers
 * are called after the method has let go of it, since they may call back in. Injected failures are
 * checked by Windows call name inside the method that stands for that call.
 */
#include "platform/sim/sim_world.h"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/utf16.h"

namespace tarnel::platform::sim {

using Lock = std::lock_guard<std::recursive_mutex>;

// The clock has a mutex of its own, so reading the time does not wait for the world's lock.
VirtualClock::time_point VirtualClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void VirtualClock::advance(std::chrono::nanoseconds d) {
  std::lock_guard lock(mutex_);
  now_ += d;
}

namespace {

// Gives the word that set_window_pos writes to the call log, which tests compare as text.
const char* after_name(InsertAfter a) {
  switch (a) {
    case InsertAfter::Top: return "TOP";
    case InsertAfter::Bottom: return "BOTTOM";
    case InsertAfter::Topmost: return "TOPMOST";
    case InsertAfter::NoTopmost: return "NOTOPMOST";
  }
  return "?";
}

std::string rect_text(const ScreenRect& r) { return fmt::format("{},{},{},{}", r.left, r.top, r.right, r.bottom); }

// Calls so frequent that logging them would only fill the log.
constexpr size_t kMaxCalls = 10000;

// Holds no pixels: each read asks the world anew, so paint added after get_dc is seen. The shared
// pointer keeps the world alive as long as the context.
class SimDc : public ScreenDc {
 public:
  explicit SimDc(std::shared_ptr<SimWorld> world) : world_(std::move(world)) {}
  ColorRef get_pixel(int32_t x, int32_t y) override { return world_->pixel_at(x, y); }
  std::vector<ColorRef> get_pixels(std::span<const Point> points) override { return world_->pixels_at(points); }
  std::vector<ColorRef> get_pixels_behind(Hwnd own, std::span<const Point> points) override {
    return world_->pixels_behind(own, points);
  }

 private:
  std::shared_ptr<SimWorld> world_;
};

// Element handles are fresh for every reference and map to the world's
// flattened nodes; the session releases them all when it ends.
class SimUiaSession : public UiaSession {
 public:
  explicit SimUiaSession(std::shared_ptr<SimWorld> world) : world_(std::move(world)) {}
  // Handles are unique, so the map has exactly one entry for each reference acquired and its size
  // is the number to give back.
  ~SimUiaSession() override { world_->uia_release(nodes_.size()); }

  Result<UiaElement> element_from_handle(Hwnd hwnd) override {
    auto root = world_->uia_root(hwnd);
    if (!root) return fail(root.error());
    return hold(*root);
  }
  std::optional<UiaElement> first_child(UiaElement el) override {
    auto n = node(el);
    // Node ids start at 1, which leaves 0 free to mean that there is no child or sibling.
    if (!n || n->first_child == 0) return std::nullopt;
    return hold(n->first_child);
  }
  std::optional<UiaElement> next_sibling(UiaElement el) override {
    auto n = node(el);
    if (!n || n->next_sibling == 0) return std::nullopt;
    return hold(n->next_sibling);
  }
  Result<ScreenRect> bounding_rect(UiaElement el) override {
    auto n = node(el);
    // The injected failure is asked for last, so a node without a rectangle does not use up one of
    // its counted failures.
    if (!n || !n->rect || world_->failing("CurrentBoundingRectangle")) return fail("bounding rectangle unavailable");
    return *n->rect;
  }
  Result<int> control_type(UiaElement el) override {
    auto n = node(el);
    if (!n) return fail("element unavailable");
    return n->control_type;
  }
  Result<std::vector<UiaElement>> find_all_descendants(UiaElement el) override {
    auto it = nodes_.find(el);
    if (it == nodes_.end()) return fail("element unavailable");
    auto found = world_->uia_find_all(it->second);
    if (!found) return fail(found.error());
    std::vector<UiaElement> out;
    out.reserve(found->size());
    for (auto id : *found) out.push_back(hold(id));
    return out;
  }
  Result<std::string> current_name(UiaElement el) override {
    auto it = nodes_.find(el);
    if (it == nodes_.end()) return fail("element unavailable");
    return world_->uia_name(it->second);
  }
  Status invoke(UiaElement el) override {
    auto it = nodes_.find(el);
    if (it == nodes_.end()) return fail("element unavailable");
    return world_->uia_invoke(it->second);
  }

 private:
  // Reaching the same node twice gives two handles with the same node id, so uia_live_elements
  // counts references and not nodes.
  UiaElement hold(uint64_t node_id) {
    UiaElement handle = world_->uia_acquire();
    nodes_[handle] = node_id;
    return handle;
  }
  // None for a handle this session did not give.
  std::optional<SimWorld::FlatNode> node(UiaElement el) {
    auto it = nodes_.find(el);
    if (it == nodes_.end()) return std::nullopt;
    return world_->uia_node(it->second);
  }

  std::shared_ptr<SimWorld> world_;
  std::map<UiaElement, uint64_t> nodes_;
};

class SimUiaClient : public UiaClient {
 public:
  explicit SimUiaClient(std::shared_ptr<SimWorld> world) : world_(std::move(world)) {}
  std::unique_ptr<UiaSession> open_session() override { return std::make_unique<SimUiaSession>(world_); }

 private:
  std::shared_ptr<SimWorld> world_;
};

}  // namespace

Platform SimWorld::platform() {
  // Each facility below shares ownership of the whole world while pointing at one of its base
  // classes, so holding a single facility keeps everything alive. This needs the world itself to
  // be owned by a shared_ptr; otherwise shared_from_this throws.
  auto self = shared_from_this();
  return Platform{
      .windows = std::shared_ptr<WindowManager>(self, static_cast<WindowManager*>(this)),
      .monitors = std::shared_ptr<Monitors>(self, static_cast<Monitors*>(this)),
      .input = std::shared_ptr<Input>(self, static_cast<Input*>(this)),
      .screen = std::shared_ptr<Screen>(self, static_cast<Screen*>(this)),
      .processes = std::shared_ptr<Processes>(self, static_cast<Processes*>(this)),
      .app_bar = std::shared_ptr<AppBar>(self, static_cast<AppBar*>(this)),
      .uia = std::shared_ptr<UiAutomation>(self, static_cast<UiAutomation*>(this)),
      .power = devices_,
      .net = devices_,
      .radios = devices_,
      .bluetooth = devices_,
      .brightness = devices_,
      .programs = shell_folders_,
      .console = devices_,
      .host = std::shared_ptr<HostBinding>(self, static_cast<HostBinding*>(this)),
      .audio = audio_,
      .media = media_,
  };
}

// ---- filling ----

void SimWorld::add_monitor(SimMonitor m) {
  Lock lock(mutex_);
  // A new primary monitor takes the role from the earlier ones, so at most one is primary after it
  // is added.
  if (m.primary)
    for (auto& o : monitors_) o.primary = false;
  monitors_.push_back(m);
}

void SimWorld::set_monitor_dpi(Hmonitor monitor, uint32_t dpi) {
  Lock lock(mutex_);
  // Handles are the index plus one. With two monitors, 1 and 2 are valid, and 0 or 3 is ignored.
  if (monitor >= 1 && monitor <= monitors_.size()) monitors_[monitor - 1].dpi = dpi;
}

void SimWorld::add_window(SimWindow w) {
  Lock lock(mutex_);
  // Adding a handle that already exists replaces that window instead of making a duplicate, which
  // find_locked would never reach.
  std::erase_if(windows_, [&](const SimWindow& o) { return o.hwnd == w.hwnd; });
  Hwnd h = w.hwnd;
  // Must come before the insert, which moves w and its element tree away.
  if (w.uia) uia_roots_[h] = flatten_locked(*w.uia);
  windows_.insert(windows_.begin(), std::move(w));
  // The front is only a provisional place. With T topmost and A normal, adding a normal B gives B,
  // T, A, and this call makes it T, B, A.
  place_locked(h, false);
}

void SimWorld::remove_window(Hwnd hwnd) {
  Lock lock(mutex_);
  std::erase_if(windows_, [&](const SimWindow& o) { return o.hwnd == hwnd; });
  uia_roots_.erase(hwnd);
  // The map goes from child to a pair of parent and owner process, so this drops the children of
  // the removed window.
  std::erase_if(child_windows_, [&](const auto& c) { return c.second.first == hwnd; });
}

// The edit works on the stored window itself with the lock held. It must not add, remove or
// reorder windows, because w points into the vector and would no longer be valid.
void SimWorld::update_window(Hwnd hwnd, const std::function<void(SimWindow&)>& edit) {
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  if (!w) return;
  bool was_topmost = w->ex_style & WS_EX_TOPMOST;
  edit(*w);
  // The tree is flattened again after every edit, under new ids. Earlier nodes stay in uia_nodes_,
  // so handles an open session already holds still resolve to the old tree.
  if (w->uia) uia_roots_[hwnd] = flatten_locked(*w->uia);
  else if (!clock_app_ || hwnd != clock_spec_.frame) uia_roots_.erase(hwnd);  // the Clock app renders its own
  // Only a change of band moves the window; an edit to its title or rectangle leaves the z-order
  // alone.
  if (bool(w->ex_style & WS_EX_TOPMOST) != was_topmost) place_locked(hwnd, false);
}

std::optional<SimWindow> SimWorld::window(Hwnd hwnd) const {
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  if (!w) return std::nullopt;
  return *w;
}

void SimWorld::add_process(uint32_t pid, std::u16string exe_file) {
  Lock lock(mutex_);
  processes_[pid] = std::move(exe_file);
}

void SimWorld::set_foreground(Hwnd hwnd) {
  Lock lock(mutex_);
  foreground_ = hwnd;
}
void SimWorld::set_cursor(Point p) {
  {
    Lock lock(mutex_);
    // Setting the same position again returns here, so watchers hear only of real changes.
    if (cursor_ == p) return;
    cursor_ = p;
  }
  // Called after the inner scope has released the lock, because a watcher may read the cursor back
  // from another thread or through the world.
  input_watchers_.call_all();
}
void SimWorld::set_left_button(bool down) {
  {
    Lock lock(mutex_);
    if (left_button_ == down) return;
    left_button_ = down;
  }
  input_watchers_.call_all();
}
bool SimWorld::watch_changes(std::function<void()> changed) {
  // The choice is made at registration: a callback handed to the host is not added to the world's
  // own list, so set_cursor and set_left_button will not call it.
  if (auto h = host()) return h->watch_input(std::move(changed));
  input_watchers_.add(std::move(changed));
  return true;
}
void SimWorld::set_background(ColorRef c) {
  Lock lock(mutex_);
  background_ = c;
  // A new background starts a fresh picture. Paint added earlier is gone, so the background has to
  // be set before painting.
  paints_.clear();
  window_paints_.clear();
}
void SimWorld::paint_window(Hwnd hwnd, ScreenRect r, ColorRef c) {
  Lock lock(mutex_);
  window_paints_.push_back({hwnd, r, c});
}
void SimWorld::paint(ScreenRect r, ColorRef c) {
  Lock lock(mutex_);
  paints_.emplace_back(r, c);
}
void SimWorld::set_host(std::shared_ptr<HostFacts> host) {
  Lock lock(mutex_);
  host_ = std::move(host);
  // Remembered here so that host_if_own can compare handles without asking the host each time.
  host_own_ = host_ ? host_->own_window() : std::nullopt;
  if (!host_) return;
  // Our own window joins the z-order at the top of the topmost band.
  if (auto own = host_own_; own && !find_locked(*own)) {
    SimWindow w;
    w.hwnd = *own;
    w.class_name = "TarnelWindow";
    w.ex_style = WS_EX_TOPMOST;
    windows_.insert(windows_.begin(), w);
  }
}

void SimWorld::fail_call(const std::string& call, int times) {
  Lock lock(mutex_);
  if (times == 0) failures_.erase(call);
  else failures_[call] = times;
}

std::vector<std::string> SimWorld::calls() const {
  Lock lock(mutex_);
  return calls_;
}
void SimWorld::clear_calls() {
  Lock lock(mutex_);
  calls_.clear();
}

bool SimWorld::failing(const std::string& call) {
  Lock lock(mutex_);
  return failing_locked(call);
}

// Each call that finds an entry counts as one failure. With times 2 the count goes 2, 1, then the
// entry is erased, so the third call succeeds; -1 is never counted down and fails until cleared.
bool SimWorld::failing_locked(const std::string& call) {
  auto it = failures_.find(call);
  if (it == failures_.end()) return false;
  if (it->second > 0 && --it->second == 0) failures_.erase(it);
  return true;
}

void SimWorld::log_locked(std::string line) {
  // Drops the oldest half at once rather than one line per call: at 10000 lines the first 5000 go,
  // and the new line makes 5001. Long runs therefore lose their earliest calls.
  if (calls_.size() >= kMaxCalls) calls_.erase(calls_.begin(), calls_.begin() + kMaxCalls / 2);
  calls_.push_back(std::move(line));
}

// The pointer goes into windows_ and is valid only until that vector is changed, place_locked
// included.
SimWindow* SimWorld::find_locked(Hwnd hwnd) {
  for (auto& w : windows_)
    if (w.hwnd == hwnd) return &w;
  return nullptr;
}
const SimWindow* SimWorld::find_locked(Hwnd hwnd) const {
  for (auto& w : windows_)
    if (w.hwnd == hwnd) return &w;
  return nullptr;
}

// Moves the window to the top (or bottom) of the band its WS_EX_TOPMOST puts it in.
void SimWorld::place_locked(Hwnd hwnd, bool at_bottom) {
  auto it = std::find_if(windows_.begin(), windows_.end(), [&](const SimWindow& w) { return w.hwnd == hwnd; });
  if (it == windows_.end()) return;
  SimWindow w = std::move(*it);
  // Taken out before the band border is looked up, so the window cannot be found as its own
  // neighbour and the iterators below are valid for the shortened list.
  windows_.erase(it);
  bool topmost = w.ex_style & WS_EX_TOPMOST;
  auto first_normal = std::find_if(windows_.begin(), windows_.end(),
                                   [](const SimWindow& o) { return !(o.ex_style & WS_EX_TOPMOST); });
  // The first normal window marks the border between the bands: it is the bottom of the topmost
  // band and the top of the normal one. When there is none, it equals end() and both inserts still
  // fit.
  if (topmost) windows_.insert(at_bottom ? first_normal : windows_.begin(), std::move(w));
  else windows_.insert(at_bottom ? windows_.end() : first_normal, std::move(w));
}

std::shared_ptr<HostFacts> SimWorld::host() const {
  Lock lock(mutex_);
  return host_;
}

std::shared_ptr<HostFacts> SimWorld::host_if_own(Hwnd hwnd) const {
  Lock lock(mutex_);
  // With no own window known the optional is empty and equals no handle, so the result is null and
  // callers fall back to the world's data.
  return host_own_ == hwnd ? host_ : nullptr;
}

std::vector<SimMonitor> SimWorld::current_monitors() const {
  // A host that reports no monitors, or an empty list, leaves the world's own in force. Methods
  // call this before taking the lock, because the host may have to wait for another thread.
  if (auto h = host())
    if (auto hm = h->monitors(); hm && !hm->empty()) {
      std::vector<SimMonitor> out;
      for (auto& m : *hm) out.push_back(SimMonitor{m.info.monitor, m.info.work, m.dpi, m.info.primary});
      return out;
    }
  Lock lock(mutex_);
  return monitors_;
}

ScreenRect SimWorld::work_area_locked(const std::vector<SimMonitor>& mons, size_t index) const {
  if (index >= mons.size()) return {};
  ScreenRect work = mons[index].work;
  const ScreenRect& mon = mons[index].rect;
  // Only bars that start exactly at the monitor's top edge and overlap it sideways count. A bar
  // from 0 to 40 moves a work top of 0 down to 40, while a work top already at 48 stays, as the
  // larger value wins.
  for (auto& [h, r] : bars_)
    if (r.left < mon.right && mon.left < r.right && r.top == mon.top) work.top = std::max(work.top, r.bottom);
  return work;
}

ScreenRect SimWorld::work_area(Hmonitor monitor) const {
  auto mons = current_monitors();
  Lock lock(mutex_);
  // Handle 0 wraps round to a huge index here, which work_area_locked answers with an empty
  // rectangle.
  return work_area_locked(mons, monitor - 1);
}

std::map<Hwnd, ScreenRect> SimWorld::app_bars() const {
  Lock lock(mutex_);
  return bars_;
}

std::vector<Hwnd> SimWorld::z_order() const {
  Lock lock(mutex_);
  std::vector<Hwnd> out;
  for (auto& w : windows_)
    if (w.parent == 0) out.push_back(w.hwnd);
  return out;
}

// Sends one message through the window's subclass chain on the calling thread. An unknown window,
// or one without subclasses, goes straight to the default answer.
int64_t SimWorld::deliver(Hwnd hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  std::vector<SubclassProc> procs;
  {
    Lock lock(mutex_);
    // The procedures are copied so that one of them may install another during the message without
    // disturbing this walk.
    if (auto it = subclasses_.find(hwnd); it != subclasses_.end())
      for (auto& [id, p] : it->second) procs.push_back(p);
  }
  // The window procedure at the end of the chain.
  DefSubclassProc window_proc = [this, hwnd, msg] {
    Lock lock(mutex_);
    // Recorded only here, so a message that a subclass procedure swallows does not appear in
    // default_proc_messages.
    default_proc_messages_.push_back(fmt::format("{} {:#x}", hwnd, msg));
    auto it = default_results_.find(msg);
    return it == default_results_.end() ? int64_t(0) : it->second;
  };
  // Newest first, each passing on to the one installed before it. Outside the
  // lock: the procedures call back into the world.
  std::function<int64_t(size_t)> run = [&](size_t remaining) -> int64_t {
    // With A installed before B, run(2) calls B, its next calls A through run(1), and A's next
    // reaches the window procedure through run(0). A procedure that does not call next ends the
    // chain with its own result. next refers to this local function, so it must not be kept after
    // the call.
    if (remaining == 0) return window_proc();
    DefSubclassProc next = [&run, remaining] { return run(remaining - 1); };
    return procs[remaining - 1](hwnd, msg, wparam, lparam, next);
  };
  return run(procs.size());
}

int64_t SimWorld::send_message(Hwnd hwnd, uint32_t msg, uint64_t wparam, int64_t lparam) {
  return deliver(hwnd, msg, wparam, lparam);
}

void SimWorld::set_default_result(uint32_t msg, int64_t result) {
  Lock lock(mutex_);
  default_results_[msg] = result;
}

std::vector<std::string> SimWorld::default_proc_messages() const {
  Lock lock(mutex_);
  return default_proc_messages_;
}

void SimWorld::set_reentrant_messages(bool on) {
  Lock lock(mutex_);
  reentrant_messages_ = on;
}

void SimWorld::restart_explorer() {
  std::vector<Hwnd> targets;
  uint32_t id = register_window_message("TaskbarCreated");
  {
    Lock lock(mutex_);
    // The bars have to be forgotten before the message goes out: a window that registers again in
    // its handler would otherwise get 0 from ABM_NEW.
    bars_.clear();
    bar_callbacks_.clear();
    // Handles are gathered first, since a handler may change subclasses_ while the message is
    // being sent.
    for (auto& [h, procs] : subclasses_) targets.push_back(h);
  }
  for (Hwnd h : targets) deliver(h, id, 0, 0);
}

// Changes take effect lazily, when the foreground window or the cursor is read, and by the real
// steady clock rather than the virtual one. Only the front entry is tested, so the list must be in
// order of time. If several are due they are applied in turn and the last value stands.
void SimWorld::apply_timeline_locked() {
  if (timeline_.empty()) return;
  auto elapsed = std::chrono::steady_clock::now() - loaded_at_;
  while (!timeline_.empty() && elapsed >= timeline_.front().after) {
    auto& c = timeline_.front();
    if (c.foreground) foreground_ = *c.foreground;
    if (c.cursor) cursor_ = *c.cursor;
    timeline_.erase(timeline_.begin());
  }
}

// ---- WindowManager ----

std::vector<Hwnd> SimWorld::enum_windows() { return z_order(); }

Result<std::string> SimWorld::class_name(Hwnd hwnd) {
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  // An unknown window is tested first, so it does not use up a counted failure. The other window
  // queries follow the same order.
  if (!w || failing_locked("GetClassNameW")) return fail("GetClassNameW failed");
  return w->class_name;
}

std::u16string SimWorld::window_text(Hwnd hwnd) {
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  if (!w || failing_locked("GetWindowTextW")) return {};
  auto text = utf8_to_utf16(w->title);
  // The limit counts UTF-16 units, not characters or UTF-8 bytes: a title of 600 units comes back
  // as its first 511.
  if (text.size() > 511) text.resize(511);
  return text;
}

bool SimWorld::is_window_visible(Hwnd hwnd) {
  if (auto h = host_if_own(hwnd))
    if (auto v = h->own_window_visible()) return *v;
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  return w && w->visible;
}

bool SimWorld::is_iconic(Hwnd hwnd) {
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  return w && w->minimized;
}

Result<ScreenRect> SimWorld::window_rect(Hwnd hwnd) {
  std::optional<ScreenRect> host_rect;
  // Asked before the lock is taken, as the host may wait for a thread that is calling into the
  // world. The answer is still given up below if the window is unknown or a failure is injected.
  if (auto h = host_if_own(hwnd)) host_rect = h->own_window_rect();
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  if (!w || failing_locked("GetWindowRect")) return fail("GetWindowRect failed");
  if (host_rect) return *host_rect;
  if (!w->rect) return fail("GetWindowRect failed");
  return *w->rect;
}

Result<uint32_t> SimWorld::ex_style(Hwnd hwnd) {
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  if (!w || failing_locked("GetWindowLongPtrW")) return fail("GetWindowLongPtrW failed");
  return w->ex_style;
}

Result<uint32_t> SimWorld::dwm_cloaked(Hwnd hwnd) {
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  if (!w || failing_locked("DwmGetWindowAttribute")) return fail("DwmGetWindowAttribute failed");
  return w->cloaked;
}

Result<ScreenRect> SimWorld::dwm_extended_frame_bounds(Hwnd hwnd) {
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  if (!w || !w->frame || failing_locked("DwmGetWindowAttribute")) return fail("DwmGetWindowAttribute failed");
  return *w->frame;
}

uint32_t SimWorld::dpi_for_window(Hwnd hwnd) {
  if (auto h = host_if_own(hwnd))
    if (auto d = h->own_window_dpi()) return *d;
  // Also taken before the lock, for the host's sake. It goes through window_rect, so a failure
  // injected for GetWindowRect ends in 0 here unless the window has a DPI of its own.
  auto r = window_rect(hwnd);
  auto mons = current_monitors();
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  if (!w || failing_locked("GetDpiForWindow")) return 0;
  if (w->dpi) return w->dpi;
  if (!r) return 0;
  // The centre decides which monitor a window belongs to: one from 200 to 740 across is judged at
  // x = 470. If the centre is on no monitor, the primary one's DPI is used, then 96.
  Point centre{r->left + r->width() / 2, r->top + r->height() / 2};
  for (auto& m : mons)
    if (m.rect.contains(centre)) return m.dpi;
  for (auto& m : mons)
    if (m.primary) return m.dpi;
  return 96;
}

Status SimWorld::set_window_pos(Hwnd hwnd, InsertAfter after, uint32_t flags) {
  Lock lock(mutex_);
  // Logged before the checks, so refused calls show up in calls() too. The flags are only logged
  // and do not affect the move.
  log_locked(fmt::format("SetWindowPos {} {} {:#x}", hwnd, after_name(after), flags));
  auto* w = find_locked(hwnd);
  if (!w || failing_locked("SetWindowPos")) return fail("SetWindowPos failed");
  switch (after) {
    case InsertAfter::Topmost:
      w->ex_style |= WS_EX_TOPMOST;
      // A window that was topmost already still moves to the top of its band.
      place_locked(hwnd, false);
      break;
    case InsertAfter::NoTopmost:
      // A topmost window moves to the top of the normal band; a normal one stays.
      if (w->ex_style & WS_EX_TOPMOST) {
        w->ex_style &= ~WS_EX_TOPMOST;
        place_locked(hwnd, false);
      }
      break;
    case InsertAfter::Top:
      // The style is untouched, so a normal window rises only to just below the topmost ones.
      place_locked(hwnd, false);
      break;
    case InsertAfter::Bottom:
      // Sending a window to the bottom also takes away its topmost style, as Windows does;
      // otherwise it would stop at the bottom of the topmost band.
      w->ex_style &= ~WS_EX_TOPMOST;
      place_locked(hwnd, true);
      break;
  }
  return {};
}

Hwnd SimWorld::foreground_window() {
  Lock lock(mutex_);
  // Due changes are applied even when the call then fails, so an injected failure does not delay
  // the scenario.
  apply_timeline_locked();
  if (failing_locked("GetForegroundWindow")) return 0;
  return foreground_;
}

uint32_t SimWorld::window_process_id(Hwnd hwnd) {
  Lock lock(mutex_);
  auto* w = find_locked(hwnd);
  auto child = child_windows_.find(hwnd);
  if ((!w && child == child_windows_.end()) || failing_locked("GetWindowThreadProcessId")) return 0;
  // Child windows live in a map of their own, where the second value is the owning process, which
  // may differ from the parent's.
  return w ? w->pid : child->second.second;
}

uint32_t SimWorld::register_window_message(const std::string& name) {
  Lock lock(mutex_);
  if (failing_locked("RegisterWindowMessageW")) return 0;
  // The first name gets 0xC000, the next 0xC001, the start of the range Windows uses for
  // registered messages. A known name keeps its number, since try_emplace leaves an existing entry
  // alone.
  auto [it, added] = messages_.try_emplace(name, uint32_t(0xC000 + messages_.size()));
  return it->second;
}

Status SimWorld::set_window_subclass(Hwnd hwnd, uint64_t id, SubclassProc proc) {
  Lock lock(mutex_);
  log_locked(fmt::format("SetWindowSubclass {} {:#x}", hwnd, id));
  if (!find_locked(hwnd) || failing_locked("SetWindowSubclass")) return fail("SetWindowSubclass failed");
  auto& list = subclasses_[hwnd];
  // Installing the same id again replaces the old procedure, and the new one goes to the end of
  // the list, so it is run first.
  std::erase_if(list, [&](auto& p) { return p.first == id; });
  list.emplace_back(id, std::move(proc));
  return {};
}

// ---- Monitors ----

Hmonitor SimWorld::monitor_from_point_or_primary(Point p) {
  auto mons = current_monitors();
  Lock lock(mutex_);
  if (failing_locked("MonitorFromPoint")) return 0;
  // The first monitor added wins where two overlap. The result is index plus one, and 0 means that
  // nothing matched and no monitor is primary.
  for (size_t i = 0; i < mons.size(); ++i)
    if (mons[i].rect.contains(p)) return i + 1;
  for (size_t i = 0; i < mons.size(); ++i)
    if (mons[i].primary) return i + 1;
  return 0;
}

Result<MonitorInfo> SimWorld::monitor_info(Hmonitor monitor) {
  auto mons = current_monitors();
  Lock lock(mutex_);
  if (monitor == 0 || monitor > mons.size() || failing_locked("GetMonitorInfoW")) return fail("GetMonitorInfoW failed");
  auto& m = mons[monitor - 1];
  // The work area is worked out at each query, so a bar registered or removed since the last one
  // is taken into account.
  return MonitorInfo{m.rect, work_area_locked(mons, monitor - 1), m.primary};
}

Result<uint32_t> SimWorld::dpi_for_monitor(Hmonitor monitor) {
  auto mons = current_monitors();
  Lock lock(mutex_);
  if (monitor == 0 || monitor > mons.size() || failing_locked("GetDpiForMonitor")) return fail("GetDpiForMonitor failed");
  return mons[monitor - 1].dpi;
}

// ---- Input ----

Result<Point> SimWorld::cursor_pos() {
  // Tested before the host is asked, so failures can be injected with a real display behind the
  // world as well.
  if (failing("GetCursorPos")) return fail("GetCursorPos failed");
  if (auto h = host())
    if (auto p = h->cursor_pos()) return *p;
  Lock lock(mutex_);
  apply_timeline_locked();
  return cursor_;
}

bool SimWorld::async_key_down(int vk) {
  // Only the left button is simulated; other keys read as up, with or without a host.
  if (vk != VK_LBUTTON) return false;
  if (auto h = host())
    if (auto b = h->left_button_down()) return *b;
  Lock lock(mutex_);
  return left_button_;
}

// ---- Screen ----

std::unique_ptr<ScreenDc> SimWorld::get_dc() {
  {
    Lock lock(mutex_);
    if (failing_locked("GetDC")) return nullptr;
  }
  return std::make_unique<SimDc>(shared_from_this());
}

// With a display behind the world, a pixel it cannot read is unreadable: the
// simulated desktop's paint is no picture of the real screen (a Wayland
// compositor's, which lends none, would read as the simulation's black).
std::vector<ColorRef> SimWorld::pixels_at(std::span<const Point> points) {
  auto h = host();
  if (!h) {
    std::vector<ColorRef> out;
    for (auto p : points) out.push_back(pixel_at(p.x, p.y));
    return out;
  }
  auto read = h->pixels(points);
  std::vector<ColorRef> out;
  for (size_t i = 0; i < points.size(); ++i)
    out.push_back(i >= read.size() || !read[i] || failing("GetPixel") ? CLR_INVALID : *read[i]);
  return out;
}

ColorRef SimWorld::pixel_at(int32_t x, int32_t y) {
  if (failing("GetPixel")) return CLR_INVALID;
  if (auto h = host()) return h->pixel(x, y).value_or(CLR_INVALID);
  return drawn_at({x, y}, std::nullopt);
}

std::vector<ColorRef> SimWorld::pixels_behind(Hwnd own, std::span<const Point> points) {
  std::vector<ColorRef> out;
  // A display tells what lies behind our own window; where it cannot,
  // nothing is known (its screen is not the simulation's).
  if (auto h = host()) {
    std::vector<std::optional<ColorRef>> read;
    // For any other window the list stays empty, and every point below comes out as CLR_INVALID.
    if (host_if_own(own)) read = h->pixels_behind_own(points);
    for (size_t i = 0; i < points.size(); ++i)
      out.push_back(i < read.size() && read[i] && !failing("GetPixel") ? *read[i] : CLR_INVALID);
    return out;
  }
  for (auto p : points) out.push_back(failing("GetPixel") ? CLR_INVALID : drawn_at(p, own));
  return out;
}

// Looks through the layers from the top: window drawing, then framebuffer paint, then the
// background, each layer newest first. If window 7 painted red over a blue framebuffer, reading
// without 7 gives blue. An empty `without` equals no handle and so leaves nothing out.
ColorRef SimWorld::drawn_at(Point p, std::optional<Hwnd> without) {
  auto mons = current_monitors();
  Lock lock(mutex_);
  bool on_screen = std::any_of(mons.begin(), mons.end(), [&](const SimMonitor& m) { return m.rect.contains(p); });
  if (!on_screen) return CLR_INVALID;
  for (auto it = window_paints_.rbegin(); it != window_paints_.rend(); ++it)
    if (it->hwnd != without && it->rect.contains(p)) return it->colour;
  for (auto it = paints_.rbegin(); it != paints_.rend(); ++it)
    if (it->first.contains(p)) return it->second;
  return background_;
}

// ---- Processes ----

Result<std::vector<ProcessEntry>> SimWorld::snapshot() {
  Lock lock(mutex_);
  if (failing_locked("CreateToolhelp32Snapshot")) return fail("CreateToolhelp32Snapshot failed");
  std::vector<ProcessEntry> out;
  for (auto& [pid, exe] : processes_) out.push_back(ProcessEntry{pid, exe});
  return out;
}

// ---- AppBar ----

uint64_t SimWorld::message(uint32_t msg, AppBarData& data) {
  std::vector<Hwnd> notify;
  uint64_t result = 0;
  std::optional<uint32_t> self_callback;  // set when the caller's own window is sent messages
  {
    Lock lock(mutex_);
    static const char* names[] = {"ABM_NEW", "ABM_REMOVE", "ABM_QUERYPOS", "ABM_SETPOS"};
    std::string name = msg < 4 ? names[msg] : fmt::format("ABM_{}", msg);
    log_locked(fmt::format("{} {} {}", name, data.hwnd, rect_text(data.rc)));
    if (failing_locked(name) || data.cb_size != 48) return 0;
    // A bar on the top edge is pushed below any taskbar docked at that edge.
    auto push_below_taskbars = [&](ScreenRect& rc) {
      int32_t h = rc.height();
      for (auto& w : windows_) {
        if (!w.visible || (w.class_name != "Shell_TrayWnd" && w.class_name != "Shell_SecondaryTrayWnd") || !w.rect)
          continue;
        const auto& t = *w.rect;
        // Only a taskbar wider than it is high counts, and it must cover the bar's top edge. The
        // height is kept: a bar from 0 to 40 under a taskbar from 0 to 48 becomes 48 to 88.
        if (t.top <= rc.top && t.bottom > rc.top && t.left < rc.right && rc.left < t.right && t.width() > t.height()) {
          rc.top = t.bottom;
          rc.bottom = rc.top + h;
        }
      }
    };
    if (reentrant_messages_ && (msg == ABM_SETPOS || msg == ABM_REMOVE)) {
      auto it = bar_callbacks_.find(data.hwnd);
      // A value of 0 still counts as set: it asks for WM_SETTINGCHANGE alone, which is what
      // ABM_REMOVE gets.
      self_callback = msg == ABM_SETPOS && it != bar_callbacks_.end() ? it->second : 0;
    }
    switch (msg) {
      case ABM_NEW:
        // A second registration of the same window is refused and keeps the first callback
        // message.
        if (bars_.count(data.hwnd) || bar_callbacks_.count(data.hwnd)) return 0;
        bar_callbacks_[data.hwnd] = data.callback_message;
        result = 1;
        break;
      case ABM_REMOVE:
        bars_.erase(data.hwnd);
        bar_callbacks_.erase(data.hwnd);
        result = 1;
        break;
      case ABM_QUERYPOS:
        if (!bar_callbacks_.count(data.hwnd)) return 0;
        // Corrects only the caller's rectangle. Nothing is reserved until ABM_SETPOS, which
        // repeats the correction and stores the result.
        push_below_taskbars(data.rc);
        result = 1;
        break;
      case ABM_SETPOS:
        if (!bar_callbacks_.count(data.hwnd)) return 0;
        push_below_taskbars(data.rc);
        bars_[data.hwnd] = data.rc;
        for (auto& [h, cb] : bar_callbacks_)
          if (h != data.hwnd) notify.push_back(h);
        result = 1;
        break;
      default:
        return 0;
    }
  }
  for (Hwnd h : notify) {
    uint32_t cb;
    {
      Lock lock(mutex_);
      // Looked up afresh for each window, because a handler that ran just before may have removed
      // this bar or registered it with another message.
      auto it = bar_callbacks_.find(h);
      if (it == bar_callbacks_.end()) continue;
      cb = it->second;
    }
    deliver(h, cb, ABN_POSCHANGED, 0);
  }
  // Still inside the call, as a thread waiting in SendMessage runs what is
  // sent to its own windows.
  if (self_callback && result != 0) {
    deliver(data.hwnd, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
    if (*self_callback != 0) deliver(data.hwnd, *self_callback, ABN_POSCHANGED, 0);
  }
  return result;
}

// ---- UiAutomation ----

Result<std::unique_ptr<UiaClient>> SimWorld::create() {
  {
    Lock lock(mutex_);
    if (failing_locked("CUIAutomation")) return fail("CoCreateInstance(CUIAutomation) failed");
  }
  return std::unique_ptr<UiaClient>(std::make_unique<SimUiaClient>(shared_from_this()));
}

size_t SimWorld::uia_live_elements() const {
  Lock lock(mutex_);
  return uia_live_;
}

UiaElement SimWorld::uia_acquire() {
  Lock lock(mutex_);
  ++uia_live_;
  // The number only grows, so a released handle is never given out again and a stale one cannot
  // come to mean another element.
  return uia_next_handle_++;
}

void SimWorld::uia_release(size_t count) {
  Lock lock(mutex_);
  uia_live_ -= count;
}

// Stores a tree depth first as linked nodes and returns the root's id. A root with children A and
// B, where A has a child C, becomes root 1, A 2, C 3, B 4: the root's first child is 2 and A's
// next sibling is 4.
uint64_t SimWorld::flatten_locked(const SimUiaNode& node) {
  uint64_t id = uia_nodes_.size() + 1;
  uia_nodes_.push_back(FlatNode{node.rect, node.control_type, 0, 0});
  uint64_t prev = 0;
  for (auto& child : node.children) {
    // The recursion grows uia_nodes_ and may move it, so nodes are reached by index afterwards and
    // never through a kept reference.
    uint64_t cid = flatten_locked(child);
    if (prev == 0) uia_nodes_[id - 1].first_child = cid;
    else uia_nodes_[prev - 1].next_sibling = cid;
    prev = cid;
  }
  return id;
}

std::optional<SimWorld::FlatNode> SimWorld::uia_node(uint64_t id) {
  Lock lock(mutex_);
  if (id == 0 || id > uia_nodes_.size()) return std::nullopt;
  return uia_nodes_[id - 1];
}

Result<uint64_t> SimWorld::uia_root(Hwnd hwnd) {
  Lock lock(mutex_);
  auto it = uia_roots_.find(hwnd);
  // A window that was added without an element tree fails in the same way as an unknown one.
  if (it == uia_roots_.end() || failing_locked("ElementFromHandle")) return fail("ElementFromHandle failed");
  return it->second;
}

}  // namespace tarnel::platform::sim
