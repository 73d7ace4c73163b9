#include "platform/linux/atspi_clock.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <set>

#include <fmt/format.h>

#include "platform/linux/buses/dbus_values.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr int kCallLimitMs = 2000;
// What one reading may cost, whatever the application answers: the nodes it
// looks at, each once, and the time of all its calls together.
constexpr size_t kMaxNodesPerReading = 3000;
// What is taken from one answer: the first children of a node, the first
// bytes of a text, the timer rows and the buttons of a row.
constexpr size_t kMaxChildren = 256;
constexpr size_t kMaxTextBytes = 256;
constexpr size_t kMaxTimerRows = 64;
constexpr size_t kMaxRowButtons = 8;
// A timer list that was not found is looked for again when an application's
// tree changes, or after this long should the app not say so.
constexpr auto kMissingRecheck = std::chrono::seconds(10);

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kComponent = "org.a11y.atspi.Component";
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kRegistryPath = "/org/a11y/atspi/registry";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";
// The timer page's own widget, named after its type (no label to translate).
constexpr std::string_view kTimerFace = "ClocksTimerFace";

// AT-SPI's roles, states and coordinate kinds, by their protocol numbers.
constexpr uint32_t kRoleFrame = 23;
constexpr uint32_t kRoleLabel = 29;
constexpr uint32_t kRoleList = 31;
constexpr uint32_t kRolePushButton = 43;
constexpr uint32_t kStateIconified = 15;
constexpr uint32_t kCoordWindow = 1;

using SteadyClock = std::chrono::steady_clock;

// "00 ∶ 04 ∶ 59" as the app sets it (U+2236 RATIO between U+200A hair
// spaces) made plain, so that the clock-string rule finds its run.
std::string plain_clock_text(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    if (name.substr(i, 3) == "\u2236") {
      out += ':';
      i += 3;
    } else if (name.substr(i, 3) == "\u200a" || name.substr(i, 3) == "\u2009" || name.substr(i, 3) == "\u202f") {
      i += 3;
    } else {
      out += name[i++];
    }
  }
  return out;
}

// An icon button carries its widget type as its name and its wording as its
// description.
std::string button_name(const std::string& name, const std::string& description) {
  bool type_name = name.empty() || name.starts_with("Gtk") || name.starts_with("Adw");
  return type_name ? description : name;
}

}  // namespace

// One reading of an application's tree: every node it looks at costs one
// of kMaxNodesPerReading and is looked at once (a tree may list a node
// under itself), and its calls share the clock's reading limit.
class AtspiWalk {
 public:
  AtspiWalk(Bus& bus, std::chrono::milliseconds limit) : bus_(bus), limit_(limit), deadline_(SteadyClock::now() + limit) {}

  // Whether `node` is to be looked at: not seen in this reading, and the
  // budget not spent (then `spent()` says so, as after running out of time).
  bool enter(const AtspiRef& node) {
    if (nodes_left_ == 0) {
      spent_ = true;
      return false;
    }
    if (!seen_.insert(node.bus + '\n' + node.path).second) return false;
    --nodes_left_;
    return true;
  }
  bool spent() const { return spent_; }

  Result<Variant> call(const AtspiRef& of, const char* iface, const char* method, GVariant* params) {
    // Rounded up: a call given the reading's last milliseconds runs until the
    // deadline, so that its timeout is seen below as the reading's own.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline_ - SteadyClock::now()).count();
    if (left <= 0) {
      spent_ = true;
      if (params) g_variant_unref(g_variant_ref_sink(params));
      return fail(std::string("AT-SPI: the reading took longer than ") + std::to_string(limit_.count()) +
                  " ms");
    }
    auto r = bus_.call(of.bus, of.path, iface, method, params, int(std::min<int64_t>(left, kCallLimitMs)));
    // A call cut short by the reading's own limit spends the reading, as one
    // that would start after it does: a slow machine is not a failing app.
    if (!r && SteadyClock::now() >= deadline_) spent_ = true;
    return r;
  }

  // The first kMaxChildren children of a node.
  Result<std::vector<AtspiRef>> children(const AtspiRef& of, size_t most = kMaxChildren) {
    auto r = call(of, kAccessible, "GetChildren", nullptr);
    if (!r) return fail(r.error());
    std::vector<AtspiRef> out;
    Variant list = r->child(0);
    if (!list.is(G_VARIANT_TYPE("a(so)"))) return out;
    for (size_t i = 0, n = std::min(g_variant_n_children(list.get()), most); i < n; ++i) {
      Variant c = list.child(i);
      out.push_back({string_or(c.child(0), ""), string_or(c.child(1), "")});
    }
    return out;
  }

  Result<uint32_t> role(const AtspiRef& of) {
    auto r = call(of, kAccessible, "GetRole", nullptr);
    if (!r) return fail(r.error());
    return u32_or(r->child(0), 0);
  }

  // A text property, at most kMaxTextBytes of it.
  Result<std::string> text(const AtspiRef& of, const char* property) {
    auto r = call(of, "org.freedesktop.DBus.Properties", "Get", g_variant_new("(ss)", kAccessible, property));
    if (!r) return fail(r.error());
    if (!r->is(G_VARIANT_TYPE("(v)"))) return fail(std::string("AT-SPI: unexpected reply to ") + property);
    return utf8_prefix(string_or(r->child(0).unboxed(), ""), kMaxTextBytes);
  }

 private:
  Bus& bus_;
  std::chrono::milliseconds limit_;
  SteadyClock::time_point deadline_;
  size_t nodes_left_ = kMaxNodesPerReading;
  bool spent_ = false;
  std::set<std::string> seen_;
};

namespace {

// Whether the object shows: its own centre, asked back, lies inside it. A
// widget the app hid keeps its last position but is no longer placed.
Result<bool> shows(AtspiWalk& walk, const AtspiRef& of) {
  auto e = walk.call(of, kComponent, "GetExtents", g_variant_new("(u)", kCoordWindow));
  if (!e) return fail(e.error());
  Variant box = e->child(0);
  if (!box.is(G_VARIANT_TYPE("(iiii)"))) return false;
  int32_t x, y, w, h;
  g_variant_get(box.get(), "(iiii)", &x, &y, &w, &h);
  if (w <= 0 || h <= 0) return false;
  auto c = walk.call(of, kComponent, "Contains", g_variant_new("(iiu)", x + w / 2, y + h / 2, kCoordWindow));
  if (!c) return fail(c.error());
  return bool_or(c->child(0), false);
}

// One UI Automation session over the app's window: the elements the
// reading gave, by handle (1 and up), released with the session.
class AtspiClockSession : public UiaSession {
 public:
  explicit AtspiClockSession(std::shared_ptr<AtspiClock> clock) : clock_(std::move(clock)) {}

  Result<UiaElement> element_from_handle(Hwnd hwnd) override {
    window_ = hwnd;
    return kWindowElement;
  }
  std::optional<UiaElement> first_child(UiaElement) override { return std::nullopt; }
  std::optional<UiaElement> next_sibling(UiaElement) override { return std::nullopt; }
  Result<ScreenRect> bounding_rect(UiaElement) override { return fail("not served by the accessibility bus"); }
  Result<int> control_type(UiaElement) override { return fail("not served by the accessibility bus"); }

  Result<std::vector<UiaElement>> find_all_descendants(UiaElement el) override {
    if (el != kWindowElement || !window_) return fail("FindAll: not the Clock window");
    auto read = clock_->read_timers(*window_);
    if (!read) return fail(read.error());
    std::vector<UiaElement> out;
    for (auto& e : *read) {
      elements_.push_back(std::move(e));
      out.push_back(elements_.size());
    }
    return out;
  }
  Result<std::string> current_name(UiaElement el) override {
    if (el == 0 || el > elements_.size()) return fail("element unavailable");
    return elements_[el - 1].name;
  }
  Status invoke(UiaElement el) override {
    if (el == 0 || el > elements_.size()) return fail("element unavailable");
    return clock_->press(elements_[el - 1].ref);
  }

 private:
  static constexpr UiaElement kWindowElement = UiaElement(1) << 62;
  std::shared_ptr<AtspiClock> clock_;
  std::optional<Hwnd> window_;
  std::vector<AtspiClock::Element> elements_;
};

class AtspiClockClient : public UiaClient {
 public:
  explicit AtspiClockClient(std::shared_ptr<AtspiClock> clock) : clock_(std::move(clock)) {}
  std::unique_ptr<UiaSession> open_session() override { return std::make_unique<AtspiClockSession>(clock_); }

 private:
  std::shared_ptr<AtspiClock> clock_;
};

}  // namespace

AtspiClock::AtspiClock(std::shared_ptr<Bus> session, std::chrono::milliseconds reading_limit)
    : session_(std::move(session)), reading_limit_(reading_limit) {}

std::shared_ptr<AtspiClock> AtspiClock::open(std::shared_ptr<Bus> session, std::chrono::milliseconds reading_limit) {
  auto clock = std::shared_ptr<AtspiClock>(new AtspiClock(session, reading_limit));
  // The watch hears the present owner only later, on the signal thread: the
  // first lookup should not miss a bus that is already there.
  auto owner = session->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                             g_variant_new("(s)", "org.a11y.Bus"), kCallLimitMs);
  if (owner) {
    clock->signals_->launcher_owner = string_or(owner->child(0), "");
    clock->signals_->reconnect = !clock->signals_->launcher_owner.empty();
  }
  std::weak_ptr<Signals> signals = clock->signals_;
  clock->launcher_watch_ = session->watch_name("org.a11y.Bus", [signals](bool present, const std::string& owner) {
    auto s = signals.lock();
    if (!s) return;
    std::lock_guard lock(s->owner_mutex);
    std::string now = present ? owner : std::string();
    if (now == s->launcher_owner) return;
    s->launcher_owner = now;
    s->reconnect = true;
  });
  return clock;
}

AtspiClock::~AtspiClock() {
  if (launcher_watch_) session_->unwatch_name(launcher_watch_);
}

bool AtspiClock::launcher_present() const {
  std::lock_guard lock(signals_->owner_mutex);
  return !signals_->launcher_owner.empty();
}

Result<std::unique_ptr<UiaClient>> AtspiClock::create() {
  return std::unique_ptr<UiaClient>(std::make_unique<AtspiClockClient>(shared_from_this()));
}

void AtspiClock::forget_window_locked() {
  window_.reset();
  list_.reset();
  rows_.clear();
  list_missing_since_.reset();
  list_unreadable_ = false;
}

std::shared_ptr<Bus> AtspiClock::connected_locked() {
  if (signals_->reconnect.exchange(false)) {
    a11y_.reset();  // its subscriptions end with it
    app_.reset();
    forget_window_locked();
    std::string owner;
    {
      std::lock_guard lock(signals_->owner_mutex);
      owner = signals_->launcher_owner;
      signals_->address.reset();
    }
    if (owner.empty()) return nullptr;
    // Asked of the launcher's own connection (a name that left is never
    // started again by the call), without waiting: a launcher that hangs
    // holds no lookup. The answer is taken by a later lookup.
    std::weak_ptr<Signals> weak = signals_;
    session_->call_async(owner, "/org/a11y/bus", "org.a11y.Bus", "GetAddress", nullptr, kCallLimitMs,
                         [weak, owner](Result<Variant> reply) {
                           auto s = weak.lock();
                           if (!s) return;
                           std::lock_guard lock(s->owner_mutex);
                           if (owner != s->launcher_owner) return;  // asked of a launcher that has gone
                           if (reply) s->address = string_or(reply->child(0), "");
                           else s->address = fail(reply.error());
                         });
    return nullptr;
  }
  std::optional<Result<std::string>> address;
  {
    std::lock_guard lock(signals_->owner_mutex);
    address.swap(signals_->address);
  }
  if (address) {
    if (!*address) {
      signals_->reconnect = true;  // asked again at the next lookup
      return nullptr;
    }
    // Connected on the bus's own thread: a bus that accepts and never
    // speaks holds no lookup either, and stays absent. An address other
    // than a local socket is refused, and the Clock app stays absent until
    // the launcher changes.
    auto bus = Bus::connect_address(**address);
    if (!bus) return nullptr;
    std::weak_ptr<Signals> signals = signals_;
    // An application that registers or leaves: the registry's list
    // changes, and a client that leaves the bus may have been the app. Any
    // other change of a tree may be the timer page appearing.
    (*bus)->subscribe("", "org.a11y.atspi.Event.Object", "ChildrenChanged", "",
                      [signals](const std::string& sender, const std::string& path, const Variant&) {
                        auto s = signals.lock();
                        if (!s) return;
                        if (path == kRootPath) s->apps_stale = true;
                        std::lock_guard lock(s->owner_mutex);
                        if (!s->app_bus.empty() && sender == s->app_bus) s->tree_changed = true;
                      });
    (*bus)->subscribe("org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged", "/org/freedesktop/DBus",
                      [signals](const std::string&, const std::string&, const Variant& params) {
                        auto s = signals.lock();
                        if (s && string_or(params.child(2), "").empty()) s->apps_stale = true;
                      });
    signals_->apps_stale = true;
    a11y_ = *bus;
  }
  if (!a11y_ || !a11y_->connected()) return nullptr;
  return a11y_;
}

std::vector<uint32_t> AtspiClock::find_pids() {
  std::lock_guard lock(mutex_);
  auto bus = connected_locked();
  if (!bus) return {};
  // Cleared before the list is read: a change announced meanwhile is read
  // again at the next lookup.
  if (signals_->apps_stale.exchange(false)) {
    auto before = app_;
    app_.reset();
    AtspiWalk walk(*bus, reading_limit_);
    auto apps = walk.children({kRegistry, kRootPath});
    if (!apps) {
      signals_->apps_stale = true;
      forget_window_locked();
      return {};
    }
    for (auto& a : *apps) {
      auto name = walk.text(a, "Name");
      if (!name || *name != kClocksAppName) continue;
      auto pid = bus->call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", g_variant_new("(s)", a.bus.c_str()), kCallLimitMs);
      app_ = App{a, pid ? u32_or(pid->child(0), 0) : 0};
      break;
    }
    {
      std::lock_guard names(signals_->owner_mutex);
      signals_->app_bus = app_ ? app_->root.bus : std::string();
    }
    // Another client coming or going leaves the same app's window as it was.
    if (!app_ || !before || app_->root != before->root) forget_window_locked();
    // The app tells of changes to its tree only when someone listens for
    // them; the registry ends the listening when we leave.
    if (app_ && (!before || app_->root != before->root))
      bus->call_async(kRegistry, kRegistryPath, kRegistry, "RegisterEvent",
                      g_variant_new("(s@ass)", "object:children-changed", g_variant_new_strv(nullptr, 0),
                                    app_->root.bus.c_str()),
                      kCallLimitMs, [](Result<Variant>) {});
  }
  if (!app_) return {};
  return {app_->pid};
}

std::optional<Hwnd> AtspiClock::find_window(const std::vector<uint32_t>& pids) {
  std::lock_guard lock(mutex_);
  if (!a11y_ || !app_ || pids.empty()) return std::nullopt;
  AtspiWalk walk(*a11y_, reading_limit_);
  auto windows = walk.children(app_->root);
  if (!windows) return std::nullopt;
  for (auto& w : *windows) {
    auto r = walk.role(w);
    if (!r || *r != kRoleFrame) continue;
    if (window_ != w) {
      forget_window_locked();
      window_ = w;
      window_handle_ = next_handle_++;
    }
    return window_handle_;
  }
  forget_window_locked();
  return std::nullopt;
}

bool AtspiClock::is_minimized(Hwnd window) {
  std::lock_guard lock(mutex_);
  if (!a11y_ || !window_ || window != window_handle_) return false;
  auto r = a11y_->call(window_->bus, window_->path, kAccessible, "GetState", nullptr, kCallLimitMs);
  if (!r) return false;
  auto words = r->child(0);
  if (!words.is(G_VARIANT_TYPE("au")) || g_variant_n_children(words.get()) <= kStateIconified / 32) return false;
  return (u32_or(words.child(kStateIconified / 32), 0) >> (kStateIconified % 32)) & 1;
}

Result<std::optional<AtspiRef>> AtspiClock::find_timer_list_locked(AtspiWalk& walk, const AtspiRef& window) {
  // Breadth first: the page sits a few levels down, under the header bar's
  // and the other pages' many small widgets.
  std::deque<AtspiRef> queue{window};
  std::optional<AtspiRef> face;
  while (!queue.empty()) {
    AtspiRef node = queue.front();
    queue.pop_front();
    if (!walk.enter(node)) {
      if (walk.spent()) break;
      continue;
    }
    if (!face) {
      auto name = walk.text(node, "Name");
      if (!name) return fail(name.error());
      if (*name == kTimerFace) {
        face = node;
        queue.clear();
      }
    } else {
      auto r = walk.role(node);
      if (!r) return fail(r.error());
      if (*r == kRoleList) return std::optional<AtspiRef>(node);
    }
    auto below = walk.children(node);
    if (!below) return fail(below.error());
    queue.insert(queue.end(), below->begin(), below->end());
  }
  return std::optional<AtspiRef>();
}

Result<AtspiClock::Row> AtspiClock::read_row_locked(AtspiWalk& walk, const AtspiRef& row) {
  Row out;
  std::vector<AtspiRef> stack{row};
  while (!stack.empty()) {
    AtspiRef node = stack.back();
    stack.pop_back();
    if (!walk.enter(node)) {
      if (walk.spent()) break;
      continue;
    }
    auto r = walk.role(node);
    if (!r) return fail(r.error());
    if (*r == kRoleLabel && !out.time) {
      out.time = node;  // the row's first label is its remaining time
      continue;
    }
    if (*r == kRolePushButton) {
      if (out.buttons.size() >= kMaxRowButtons) continue;
      auto name = walk.text(node, "Name");
      if (!name) return fail(name.error());
      auto description = walk.text(node, "Description");
      if (!description) return fail(description.error());
      auto shown = button_name(*name, *description);
      if (!shown.empty()) out.buttons.push_back({node, shown});
      continue;
    }
    if (*r == kRoleLabel) continue;
    auto below = walk.children(node);
    if (!below) return fail(below.error());
    // Depth first in the tree's order.
    stack.insert(stack.end(), below->rbegin(), below->rend());
  }
  return out;
}

Result<std::vector<AtspiClock::Element>> AtspiClock::read_timers(Hwnd window) {
  std::lock_guard lock(mutex_);
  if (!a11y_ || !window_ || window != window_handle_) return fail("the Clock window is gone");
  AtspiWalk walk(*a11y_, reading_limit_);
  // Any failing call forgets what was found inside the window: a widget that
  // went away is searched for again at the next reading.
  auto failed = [&](const std::string& error) {
    list_.reset();
    rows_.clear();
    return fail(error);
  };
  // A window without the list, or too big or slow to read in one reading's
  // budget, is not searched again for a while: each search would spend as
  // much (and a machine too loaded for the budget is not asked again at
  // once). Without the list it holds no timers; past the budget nothing was
  // read.
  auto spent = fail(fmt::format("AT-SPI: the reading ran past its budget ({} nodes, {} ms)", kMaxNodesPerReading,
                                reading_limit_.count()));
  auto set_aside = [&](bool unreadable) -> Result<std::vector<Element>> {
    list_.reset();
    rows_.clear();
    list_missing_since_ = SteadyClock::now();
    list_unreadable_ = unreadable;
    if (unreadable) return spent;
    return std::vector<Element>{};
  };
  if (signals_->tree_changed.exchange(false)) list_missing_since_.reset();
  if (!list_) {
    if (list_missing_since_ && SteadyClock::now() - *list_missing_since_ < kMissingRecheck) {
      if (list_unreadable_) return spent;
      return std::vector<Element>{};
    }
    list_missing_since_.reset();
    auto found = find_timer_list_locked(walk, *window_);
    if (!found && walk.spent()) return set_aside(true);
    if (!found) return failed(found.error());
    if (!*found) return set_aside(walk.spent());  // not the timer page we know, or not all of it seen
    list_ = **found;
  }
  auto items = walk.children(*list_, kMaxTimerRows);
  if (!items) return failed(items.error());
  std::map<std::string, Row> rows;
  std::vector<Element> out;
  for (auto& item : *items) {
    auto known = rows_.find(item.path);
    Row row;
    if (known != rows_.end()) {
      row = known->second;
    } else {
      auto read = read_row_locked(walk, item);
      if (walk.spent()) return set_aside(true);
      if (!read) return failed(read.error());
      row = std::move(*read);
    }
    if (row.time) {
      auto name = walk.text(*row.time, "Name");
      if (!name) return failed(name.error());
      out.push_back({*row.time, plain_clock_text(*name)});
    }
    for (auto& b : row.buttons) {
      auto visible = shows(walk, b.ref);
      if (!visible) return failed(visible.error());
      if (*visible) out.push_back(b);
    }
    rows.emplace(item.path, std::move(row));
  }
  rows_ = std::move(rows);
  return out;
}

Status AtspiClock::press(const AtspiRef& ref) {
  std::lock_guard lock(mutex_);
  if (!a11y_) return fail("no accessibility bus");
  auto r = a11y_->call(ref.bus, ref.path, kAction, "DoAction", g_variant_new("(i)", 0), kCallLimitMs);
  if (!r) return fail(r.error());
  if (!bool_or(r->child(0), false)) return fail("DoAction refused");
  return ok();
}

namespace {

// No accessibility bus to ask: no Clock app. It stands in for the Windows
// way of finding one, which would walk the whole process list every few
// hundred milliseconds for a program Linux never runs.
class NoClockApp : public ClockApp {
 public:
  explicit NoClockApp(std::shared_ptr<UiAutomation> uia) : uia_(std::move(uia)) {}
  std::vector<uint32_t> find_pids() override { return {}; }
  std::optional<Hwnd> find_window(const std::vector<uint32_t>&) override { return std::nullopt; }
  bool is_minimized(Hwnd) override { return false; }
  std::shared_ptr<UiAutomation> automation() override { return uia_; }

 private:
  std::shared_ptr<UiAutomation> uia_;
};

}  // namespace

void adopt_clock_app(Platform& base, std::vector<FacilityState>& states, const Result<std::shared_ptr<Bus>>& session) {
  if (!session) {
    states.push_back({"Clock app", false, "no session bus for AT-SPI: " + session.error()});
    base.clock_app = std::make_shared<NoClockApp>(base.uia);
    return;
  }
  auto clock = AtspiClock::open(*session);
  bool now = (*session)->connected();
  std::string detail = now ? "AT-SPI, GNOME Clocks" : "AT-SPI once the session bus answers";
  if (now && !clock->launcher_present()) detail += "; no accessibility bus yet";
  states.push_back({"Clock app", now, detail});
  base.clock_app = std::move(clock);
}

}  // namespace tarnel::platform::linux_desktop
