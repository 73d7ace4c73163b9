/*
 * An in-memory shell for tests: it keeps windows, tray icons, autostart, clipboard and page
 * traffic as plain state, and records what was asked of it. Tests prepare answers and errors
 * through the setters, run the code under test, then read the recorded state back. Page calls go
 * through the shell's shared dispatch functions, and their replies land in the same message list
 * as emitted events. Posted functions wait in a queue until run_pending is called. Each object
 * guards its state with its own mutex, and handlers and posted functions are called with the app's
 * mutex released, so they can call back in.
 */
#include "shell/fake/fake_shell.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace tarnel::shell::fake {

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t round_i(double v) { return static_cast<int32_t>(std::lround(v)); }
// Zero and negative values give 0 before the cast, which would otherwise wrap a negative to a huge
// unsigned size.
uint32_t round_u(double v) { return v <= 0 ? 0 : static_cast<uint32_t>(std::lround(v)); }

// The left and top edges belong to the rectangle, the right and bottom ones do not: at x 0 and
// width 1920, 1919 is inside and 1920 is not. So a point on the border of two adjoining monitors
// belongs to one of them. The sums are made in 64 bits so that they cannot overflow.
bool contains(const PhysicalRect& r, int64_t x, int64_t y) {
  return x >= r.position.x && y >= r.position.y && x < r.position.x + int64_t(r.size.width) &&
         y < r.position.y + int64_t(r.size.height);
}

}  // namespace

// ---------------------------------------------------------------- window

FakeWindow::FakeWindow(FakeApp& app, WindowConfig config, uint64_t handle) : app_(app), config_(std::move(config)) {
  // The configured size and position are rounded but not multiplied by the scale factor, unlike in
  // set_size and set_position.
  state_.native_handle = handle;
  state_.size = {round_u(config_.width), round_u(config_.height)};
  if (config_.position) state_.position = {round_i(config_.position->x), round_i(config_.position->y)};
  state_.visible = config_.visible;
  // A window created hidden does not start focused, even when its configuration asks for focus.
  state_.focused = config_.visible && config_.focus;
  state_.always_on_top = config_.always_on_top;
  state_.skip_taskbar = config_.skip_taskbar;
  state_.theme = config_.theme;
  state_.background_color = config_.background_color;
  state_.maximized = config_.maximized;
}

// Notes the operation and decides whether it may go on. The caller changes state only after
// success.
Status FakeWindow::record(std::string op) {
  // Called with mutex_ held.
  ops_.push_back(std::move(op));
  // The text is already in ops_ by now, so refused operations are listed too. A closed window
  // answers with its own error before one set by set_error.
  if (state_.closed) return fail("window not found");
  if (error_) return fail(*error_);
  return ok();
}

// The whole body of a recorded operation: lock, record, change the state, succeed. The change is
// variadic because the preprocessor splits at commas inside braces, as in PhysicalSize{a, b}, and
// __VA_ARGS__ joins the pieces again. It runs after the early return, so a refused operation
// leaves the state as it was.
#define FAKE_OP(text, ...)                    \
  std::lock_guard lock(mutex_);               \
  if (auto st = record(text); !st) return st; \
  __VA_ARGS__;                                \
  return ok()

// Records the logical size but stores the physical one: 400x300 at scale factor 1.5 is stored as
// 600x450.
Status FakeWindow::set_size(LogicalSize size) {
  FAKE_OP(fmt::format("set_size {}x{}", size.width, size.height),
          state_.size = PhysicalSize{round_u(size.width * state_.scale_factor), round_u(size.height * state_.scale_factor)});
}

Status FakeWindow::set_size_physical(PhysicalSize size) {
  FAKE_OP(fmt::format("set_size_physical {}x{}", size.width, size.height), state_.size = size);
}

// With moves_refused set, the call is still recorded and succeeds but the position stays, so the
// caller can notice only by reading the position back.
Status FakeWindow::set_position(LogicalPosition pos) {
  FAKE_OP(fmt::format("set_position {},{}", pos.x, pos.y),
          if (!state_.moves_refused) state_.position =
              PhysicalPosition{round_i(pos.x * state_.scale_factor), round_i(pos.y * state_.scale_factor)});
}

Status FakeWindow::set_position_physical(PhysicalPosition pos) {
  FAKE_OP(fmt::format("set_position_physical {},{}", pos.x, pos.y), if (!state_.moves_refused) state_.position = pos);
}

// Written out instead of using FAKE_OP because the unsupported case must be refused before record:
// such a call leaves no entry in ops_.
Status FakeWindow::keep_strip_free(int32_t logical_height) {
  std::lock_guard lock(mutex_);
  if (!state_.keeps_strips) return fail("not supported by this shell");
  if (auto st = record(fmt::format("keep_strip_free {}", logical_height)); !st) return st;
  state_.kept_strip = logical_height;
  return ok();
}

// Showing also ends the minimized state but does not give focus; that takes a separate set_focus.
Status FakeWindow::show() { FAKE_OP("show", (state_.visible = true, state_.minimized = false)); }
Status FakeWindow::hide() { FAKE_OP("hide", (state_.visible = false, state_.focused = false)); }
Status FakeWindow::set_focus() { FAKE_OP("set_focus", state_.focused = true); }
Status FakeWindow::release_focus() { FAKE_OP("release_focus", state_.focused = false); }
Status FakeWindow::unminimize() { FAKE_OP("unminimize", state_.minimized = false); }
Status FakeWindow::set_always_on_top(bool on) {
  FAKE_OP(fmt::format("set_always_on_top {}", int(on)), state_.always_on_top = on);
}
Status FakeWindow::set_skip_taskbar(bool skip) {
  FAKE_OP(fmt::format("set_skip_taskbar {}", int(skip)), state_.skip_taskbar = skip);
}
Status FakeWindow::set_ignore_cursor_events(bool ignore) {
  FAKE_OP(fmt::format("set_ignore_cursor_events {}", int(ignore)), state_.ignore_cursor = ignore);
}
// The text lists each rectangle as x,y,WxH, for example "set_input_region 0,0,100x50". An empty
// list leaves the bare name.
Status FakeWindow::set_input_region(const std::vector<PhysicalRect>& rects) {
  std::string text = "set_input_region";
  for (const auto& r : rects)
    text += fmt::format(" {},{},{}x{}", r.position.x, r.position.y, r.size.width, r.size.height);
  FAKE_OP(text, state_.input_region = rects);
}
Status FakeWindow::set_input_extra(std::optional<PhysicalRect> r) {
  FAKE_OP(r ? fmt::format("set_input_extra {},{},{}x{}", r->position.x, r->position.y, r->size.width, r->size.height)
            : "set_input_extra none",
          state_.input_extra = r);
}
// No value and an empty list are told apart, in the text and in the state: the first is recorded
// as "set_blur_behind none", the second as "set_blur_behind".
Status FakeWindow::set_blur_behind(std::optional<std::vector<PhysicalRect>> rects) {
  std::string text = rects ? "set_blur_behind" : "set_blur_behind none";
  if (rects)
    for (const auto& r : *rects)
      text += fmt::format(" {},{},{}x{}", r.position.x, r.position.y, r.size.width, r.size.height);
  // The rectangles are moved only here, after the text has been built from them.
  FAKE_OP(text, state_.blur_behind = std::move(rects));
}
Status FakeWindow::set_theme(std::optional<Theme> theme) {
  FAKE_OP(fmt::format("set_theme {}", !theme ? "none" : *theme == Theme::Dark ? "dark" : "light"), state_.theme = theme);
}
Status FakeWindow::set_background_color(std::optional<Rgba> c) {
  FAKE_OP(c ? fmt::format("set_background_color {},{},{},{}", c->r, c->g, c->b, c->a) : "set_background_color none",
          state_.background_color = c);
}
// The menu is copied into popups_ only when the operation succeeds, so a refused popup shows in
// ops_ alone.
Status FakeWindow::popup_menu(const Menu& menu) { FAKE_OP("popup_menu", popups_.push_back(menu)); }
// Only marks the window: the app keeps the object in its list and skips it in lookups. A second
// close is recorded and then fails.
Status FakeWindow::close() { FAKE_OP("close", (state_.closed = true, state_.visible = false)); }
Status FakeWindow::toggle_maximize() { FAKE_OP("toggle_maximize", state_.maximized = !state_.maximized); }
Status FakeWindow::toggle_devtools() { FAKE_OP("toggle_devtools", state_.devtools_open = !state_.devtools_open); }

#undef FAKE_OP

// The body of a getter. It fails in the same order as record, closed first and then the set error,
// but adds nothing to ops_. The expression is evaluated while the lock is held, so it must not
// call a method that takes this window's lock.
#define FAKE_GET(expr)                                     \
  std::lock_guard lock(mutex_);                            \
  if (state_.closed) return fail("window not found");      \
  if (error_) return fail(*error_);                        \
  return expr

Result<PhysicalPosition> FakeWindow::outer_position() { FAKE_GET(state_.position); }
// Outer and inner size are the same value, as the fake has no window frame; facts likewise gives
// the outer position as the inner one.
Result<PhysicalSize> FakeWindow::outer_size() { FAKE_GET(state_.size); }
Result<PhysicalSize> FakeWindow::inner_size() { FAKE_GET(state_.size); }
Result<double> FakeWindow::scale_factor() { FAKE_GET(state_.scale_factor); }
Result<bool> FakeWindow::is_visible() { FAKE_GET(state_.visible); }
Result<bool> FakeWindow::is_minimized() { FAKE_GET(state_.minimized); }
// Takes the app's lock through monitors() while holding the window's. That fixes the order of the
// two locks: window first, then app.
Result<std::optional<Monitor>> FakeWindow::current_monitor() { FAKE_GET(monitor_locked()); }
Result<WindowFacts> FakeWindow::facts() {
  FAKE_GET((WindowFacts{.title = config_.title,
                        .inner_position = state_.position,
                        .fullscreen = config_.fullscreen,
                        .maximized = state_.maximized,
                        .focused = state_.focused,
                        .decorated = config_.decorations,
                        .resizable = config_.resizable,
                        .maximizable = config_.maximizable,
                        .minimizable = config_.minimizable,
                        .closable = config_.closable,
                        .enabled = true,
                        .always_on_top = state_.always_on_top,
                        .theme = state_.theme}));
}

// Has an error of its own, checked before the general one, so that a test can make only the handle
// fail while the other operations work.
Result<uint64_t> FakeWindow::native_handle() {
  std::lock_guard lock(mutex_);
  if (state_.closed) return fail("window not found");
  if (handle_error_) return fail(*handle_error_);
  if (error_) return fail(*error_);
  return state_.native_handle;
}

#undef FAKE_GET

// Reads the state directly, so it answers for a closed window and ignores set errors.
bool FakeWindow::page_ended() const {
  std::lock_guard lock(mutex_);
  return state_.page_ended;
}

// The caller holds mutex_. An override wins; otherwise it is the first monitor containing the
// window's centre. At 1800,100 and 400x300 the centre is 2000,250, which lies outside a 1920x1080
// monitor at the origin, so alone that monitor gives none.
std::optional<Monitor> FakeWindow::monitor_locked() const {
  if (state_.monitor_override) return *state_.monitor_override;
  auto monitors = app_.monitors();
  // A display error becomes "no monitor" here: current_monitor then succeeds with an empty value
  // instead of failing.
  if (!monitors) return std::nullopt;
  int64_t cx = state_.position.x + int64_t(state_.size.width) / 2;
  int64_t cy = state_.position.y + int64_t(state_.size.height) / 2;
  for (const auto& m : *monitors)
    if (contains(PhysicalRect{m.position, m.size}, cx, cy)) return m;
  return std::nullopt;
}

FakeWindowState FakeWindow::state() const {
  std::lock_guard lock(mutex_);
  return state_;
}

// Replaces the whole state, the closed flag included, and records nothing. To alter one field,
// take state(), change it and set it back; changes made in between are overwritten.
void FakeWindow::set_state(const FakeWindowState& state) {
  std::lock_guard lock(mutex_);
  state_ = state;
}

std::vector<std::string> FakeWindow::ops() const {
  std::lock_guard lock(mutex_);
  return ops_;
}

void FakeWindow::clear_ops() {
  std::lock_guard lock(mutex_);
  ops_.clear();
}

// Stays in force for later calls until it is set to none; it is not used up by the first failure.
void FakeWindow::set_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

void FakeWindow::set_handle_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  handle_error_ = std::move(error);
}

std::vector<Menu> FakeWindow::popups() const {
  std::lock_guard lock(mutex_);
  return popups_;
}

// ---------------------------------------------------------------- tray

Status FakeTrayIcon::set_menu(const Menu& menu) {
  // Only the menu of the spec is replaced; the id, the tooltip and the event handler stay.
  std::lock_guard lock(mutex_);
  spec_.menu = menu;
  return ok();
}

Status FakeTrayIcon::set_tooltip(const std::string& text) {
  std::lock_guard lock(mutex_);
  spec_.tooltip = text;
  return ok();
}

TrayIconSpec FakeTrayIcon::spec() const {
  std::lock_guard lock(mutex_);
  return spec_;
}

Menu FakeTrayIcon::menu() const {
  std::lock_guard lock(mutex_);
  return spec_.menu;
}

std::string FakeTrayIcon::tooltip() const {
  std::lock_guard lock(mutex_);
  return spec_.tooltip;
}

// Plays a user's action on the icon by calling the handler from its spec on the calling thread;
// without a handler nothing happens.
void FakeTrayIcon::fire(App& app, const TrayIconEvent& event) {
  std::function<void(App&, const TrayIconEvent&)> handler;
  {
    // The handler is copied under the lock and called after it is released, so it can change this
    // icon's menu or tooltip, which takes the same lock.
    std::lock_guard lock(mutex_);
    handler = spec_.on_event;
  }
  if (handler) handler(app, event);
}

// ---------------------------------------------------------------- autostart

Result<bool> FakeAutostart::is_enabled() {
  // The call is noted before the error is looked at, so calls() counts failed queries as well.
  std::lock_guard lock(mutex_);
  calls_.push_back("is_enabled");
  if (query_error_) return fail(*query_error_);
  return enabled_;
}

Status FakeAutostart::enable() {
  std::lock_guard lock(mutex_);
  calls_.push_back("enable");
  // A failure leaves enabled_ as it was. The query, enable and disable errors are separate, so one
  // can fail while the others work.
  if (enable_error_) return fail(*enable_error_);
  enabled_ = true;
  return ok();
}

Status FakeAutostart::disable() {
  std::lock_guard lock(mutex_);
  calls_.push_back("disable");
  if (disable_error_) return fail(*disable_error_);
  enabled_ = false;
  return ok();
}

bool FakeAutostart::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

// Sets the starting point for a test without an entry in calls().
void FakeAutostart::set_enabled(bool on) {
  std::lock_guard lock(mutex_);
  enabled_ = on;
}

void FakeAutostart::set_query_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  query_error_ = std::move(error);
}

void FakeAutostart::set_enable_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  enable_error_ = std::move(error);
}

void FakeAutostart::set_disable_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  disable_error_ = std::move(error);
}

std::vector<std::string> FakeAutostart::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

// ---------------------------------------------------------------- app

// An identity of its own: the shell knows the program's only through the
// configuration it is built with, which the fake is not.
FakeApp::FakeApp()
    : product_name_("Fake Tarnel"),
      version_("0.0.0-fake"),
      identifier_("dev.solvotarnel.fake"),
      main_thread_(std::this_thread::get_id()) {
  // The work area is 40 pixels shorter than the monitor at the bottom, so code that confuses the
  // two gets different numbers.
  monitors_.push_back(Monitor{.name = "fake-0",
                              .position = {0, 0},
                              .size = {1920, 1080},
                              .work_area = {{0, 0}, {1920, 1040}},
                              .scale_factor = 1.0});
  // An index into monitors_, not a monitor: it has to be set anew when the list changes, as
  // set_monitors does.
  primary_ = 0;
}

FakeApp::~FakeApp() = default;

std::shared_ptr<Window> FakeApp::window(std::string_view label) { return fake_window(label); }

// A window's lock is never taken under the app's: current_monitor() asks the
// app for its monitors while it holds the window's.
std::shared_ptr<FakeWindow> FakeApp::fake_window(std::string_view label) {
  // The list is copied under the app's lock, and the windows' states are read after it is
  // released. The shared pointers keep the windows alive meanwhile.
  std::vector<std::shared_ptr<FakeWindow>> all;
  {
    std::lock_guard lock(mutex_);
    all = windows_;
  }
  // Closed windows are passed over, so a label can be used again after its window has closed.
  for (const auto& w : all)
    if (w->label() == label && !w->state().closed) return w;
  return nullptr;
}

std::vector<std::shared_ptr<Window>> FakeApp::windows() {
  std::vector<std::shared_ptr<FakeWindow>> all;
  {
    std::lock_guard lock(mutex_);
    all = windows_;
  }
  std::vector<std::shared_ptr<Window>> out;
  // The order is that in which the windows were added.
  for (const auto& w : all)
    if (!w->state().closed) out.push_back(w);
  return out;
}

std::shared_ptr<FakeWindow> FakeApp::add_window(const WindowConfig& config) {
  std::lock_guard lock(mutex_);
  // The constructor takes no lock and does not call the app, so it can run while the app's lock is
  // held. The label is not checked for duplicates here; create_window does that.
  auto w = std::make_shared<FakeWindow>(*this, config, next_handle_++);
  windows_.push_back(w);
  // An existing entry is kept: a new window with a label used before gets the subscriptions
  // already held under that label.
  subscriptions_.try_emplace(config.label, std::make_shared<PageSubscriptions>());
  return w;
}

std::shared_ptr<FakeWindow> FakeApp::add_window(std::string label) {
  WindowConfig config;
  config.label = std::move(label);
  return add_window(config);
}

// The way the program under test creates a window, whereas add_window lets a test place one
// directly, without an entry in created_.
Result<std::shared_ptr<Window>> FakeApp::create_window(const WindowConfig& config) {
  {
    std::lock_guard lock(mutex_);
    // Noted before either refusal, so created_windows() lists attempts, not just windows that came
    // to exist.
    created_.push_back(config);
    if (create_error_) return fail(*create_error_);
  }
  // The app's lock is released by now because fake_window and add_window each take it themselves.
  if (fake_window(config.label)) return fail(fmt::format("a window with label `{}` already exists", config.label));
  return std::static_pointer_cast<Window>(add_window(config));
}

void FakeApp::set_create_window_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  create_error_ = std::move(error);
}

std::vector<WindowConfig> FakeApp::created_windows() const {
  std::lock_guard lock(mutex_);
  return created_;
}

Result<std::optional<Monitor>> FakeApp::primary_monitor() {
  std::lock_guard lock(mutex_);
  if (display_error_) return fail(*display_error_);
  // A primary index past the end of the list gives no monitor instead of an error, for example
  // index 1 with a single monitor.
  if (!primary_ || *primary_ >= monitors_.size()) return std::optional<Monitor>{};
  return std::optional<Monitor>{monitors_[*primary_]};
}

Result<std::vector<Monitor>> FakeApp::monitors() {
  std::lock_guard lock(mutex_);
  if (display_error_) return fail(*display_error_);
  return monitors_;
}

Result<PhysicalPosition> FakeApp::cursor_position() {
  std::lock_guard lock(mutex_);
  if (display_error_) return fail(*display_error_);
  return cursor_;
}

void FakeApp::set_monitors(std::vector<Monitor> monitors, std::optional<size_t> primary) {
  std::lock_guard lock(mutex_);
  monitors_ = std::move(monitors);
  primary_ = primary;
}

void FakeApp::set_cursor_position(PhysicalPosition pos) {
  std::lock_guard lock(mutex_);
  cursor_ = pos;
}

// Makes primary_monitor, monitors and cursor_position fail together, until it is set to none.
void FakeApp::set_display_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  display_error_ = std::move(error);
}

Status FakeApp::emit(std::string_view event, const std::string& payload_json) {
  return emit_impl(std::nullopt, event, payload_json);
}

Status FakeApp::emit_to(std::string_view label, std::string_view event, const std::string& payload_json) {
  return emit_impl(label, event, payload_json);
}

// Shared by emit and emit_to; no label is recorded as an empty one. A label is not checked against
// the open windows, and the payload is kept as given, without parsing it.
Status FakeApp::emit_impl(std::optional<std::string_view> label, std::string_view event, const std::string& payload) {
  // An illegal name fails before anything is recorded or any listener is reached.
  if (!is_valid_event_name(event)) return fail(fmt::format("illegal event name: {}", event));
  PageMessage message;
  message.kind = PageMessage::Kind::Event;
  message.label = label ? std::string(*label) : std::string();
  message.event = std::string(event);
  message.json = payload;
  // Recorded before the listeners are called, so an event that a listener emits in turn comes
  // later in the list. The app's lock is not held during the delivery.
  record_page(std::move(message));
  // The listeners are given the event and payload but no label, so they also hear events sent to
  // one window.
  listeners_.deliver(event, payload);
  return ok();
}

uint64_t FakeApp::listen(std::string_view event, std::function<void(const std::string&)> fn) {
  return listeners_.listen(event, std::move(fn));
}

void FakeApp::unlisten(uint64_t id) { listeners_.unlisten(id); }

void FakeApp::record_page(PageMessage message) {
  std::lock_guard lock(mutex_);
  page_messages_.push_back(std::move(message));
}

std::vector<PageMessage> FakeApp::page_messages() const {
  std::lock_guard lock(mutex_);
  return page_messages_;
}

// Leaves out the replies, which share the list with the events.
std::vector<PageMessage> FakeApp::emitted() const {
  std::lock_guard lock(mutex_);
  std::vector<PageMessage> out;
  for (const auto& m : page_messages_)
    if (m.kind == PageMessage::Kind::Event) out.push_back(m);
  return out;
}

void FakeApp::clear_page_messages() {
  std::lock_guard lock(mutex_);
  page_messages_.clear();
}

// The answer is stored as a message with the given label and call id. The reply captures this app,
// so it must not be answered after the app is gone, nor while mutex_ is held, since record_page
// takes it.
Reply FakeApp::reply_channel(std::string label, uint64_t call_id) {
  // The recorded page takes every answer at once: what it keeps is let go.
  return Reply([this, label = std::move(label), call_id](bool ok, std::string json, Reply::Keep) {
    PageMessage message;
    message.kind = PageMessage::Kind::Reply;
    message.label = label;
    message.json = std::move(json);
    message.call_id = call_id;
    message.ok = ok;
    record_page(std::move(message));
  });
}

// Plays a command call made by a page. The id returned is the call_id of the reply among
// page_messages(), which may come during this call or later, depending on when the handler
// answers.
uint64_t FakeApp::page_call(std::string label, std::string command, Payload payload, bool local) {
  uint64_t id;
  CommandHandler handler;
  AccessPolicy access;
  std::shared_ptr<PageSubscriptions> subs;
  {
    // Handler, policy and subscriptions are taken out under the lock and used after it, so the
    // handler can call the app. A handler set meanwhile applies from the next call on.
    std::lock_guard lock(mutex_);
    id = next_call_id_++;
    handler = handler_;
    access = access_;
    // A label without a window gets its subscriptions here, so a test can play a page without
    // adding a window.
    auto [it, _] = subscriptions_.try_emplace(label, std::make_shared<PageSubscriptions>());
    subs = it->second;
  }
  dispatch_page_call(*this, access, handler, *subs, label, local, std::move(command), std::move(payload),
                     reply_channel(label, id));
  return id;
}

// Like page_call, but starts from the text a page would send. The call id is handed to the
// callback instead of being drawn from next_call_id_.
void FakeApp::page_message(std::string label, std::string_view text, bool local) {
  CommandHandler handler;
  AccessPolicy access;
  std::shared_ptr<PageSubscriptions> subs;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
    access = access_;
    auto [it, _] = subscriptions_.try_emplace(label, std::make_shared<PageSubscriptions>());
    subs = it->second;
  }
  // The callback holds label by reference, which is valid only during this call; reply_channel
  // takes a copy, so the reply itself can be kept longer.
  handle_page_message(*this, access, handler, *subs, label, local, text,
                      [this, &label](uint64_t id) { return reply_channel(label, id); });
}

void FakeApp::set_command_handler(CommandHandler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void FakeApp::set_access_policy(AccessPolicy policy) {
  std::lock_guard lock(mutex_);
  access_ = std::move(policy);
}

std::vector<std::string> FakeApp::subscriptions(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = subscriptions_.find(label);
  return it == subscriptions_.end() ? std::vector<std::string>{} : it->second->names();
}

// Only queues the function, whichever thread calls; it runs when the test calls run_pending.
Status FakeApp::post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  if (loop_gone_) return fail("the event loop is gone");
  queue_.push_back(std::move(fn));
  return ok();
}

size_t FakeApp::run_pending() {
  size_t count = 0;
  // The lock is taken anew for each function and released before it runs, so a function can post
  // more. Those run in the same call: one function that posts one other gives a count of 2. A
  // function that keeps posting itself would never let the loop end.
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return count;
      fn = std::move(queue_.front());
      queue_.pop_front();
    }
    fn();
    ++count;
  }
}

size_t FakeApp::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

// Makes later post and request_exit calls fail. Functions queued before remain and are still run
// by run_pending.
void FakeApp::set_loop_gone(bool gone) {
  std::lock_guard lock(mutex_);
  loop_gone_ = gone;
}

bool FakeApp::is_main_thread() const {
  std::lock_guard lock(mutex_);
  // A set override answers the same on whatever thread asks; without it, the main thread is the
  // one that constructed the app.
  if (main_override_) return *main_override_;
  return std::this_thread::get_id() == main_thread_;
}

void FakeApp::set_main_thread(std::optional<bool> on_main) {
  std::lock_guard lock(mutex_);
  main_override_ = on_main;
}

Status FakeApp::request_exit(int code) {
  std::lock_guard lock(mutex_);
  if (loop_gone_) return fail("the event loop is gone");
  // The first code stays: a request with 3 followed by one with 0 leaves 3, though both succeed.
  // Nothing is stopped; the code is only kept for the test to read.
  if (!exit_code_) exit_code_ = code;
  return ok();
}

std::optional<int> FakeApp::exit_code() const {
  std::lock_guard lock(mutex_);
  return exit_code_;
}

Result<std::filesystem::path> FakeApp::directory(Directory which) {
  std::lock_guard lock(mutex_);
  auto it = directories_.find(which);
  // A directory has to be set before it can be read; there is no default path.
  if (it == directories_.end()) return fail("unknown path");
  return it->second;
}

void FakeApp::set_directory(Directory which, std::filesystem::path path) {
  std::lock_guard lock(mutex_);
  directories_[which] = std::move(path);
}

Result<std::shared_ptr<TrayIcon>> FakeApp::create_tray_icon(TrayIconSpec spec) {
  std::lock_guard lock(mutex_);
  // Fails before the replacement below, so an icon already there with the same id survives a
  // failed creation.
  if (tray_error_) return fail(*tray_error_);
  // A second icon with the same id replaces the first.
  std::erase_if(trays_, [&](const auto& t) { return t->spec().id == spec.id; });
  auto icon = std::make_shared<FakeTrayIcon>(std::move(spec));
  trays_.push_back(icon);
  return std::static_pointer_cast<TrayIcon>(icon);
}

std::shared_ptr<TrayIcon> FakeApp::tray_icon(std::string_view id) { return fake_tray(id); }

std::shared_ptr<FakeTrayIcon> FakeApp::fake_tray(std::string_view id) {
  // The icon's lock is taken under the app's by spec(). That order holds because the icon calls
  // its handler only after releasing its own lock.
  std::lock_guard lock(mutex_);
  for (const auto& t : trays_)
    if (t->spec().id == id) return t;
  return nullptr;
}

void FakeApp::set_tray_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  tray_error_ = std::move(error);
}

Status FakeApp::open_url(const std::string& url) {
  std::lock_guard lock(mutex_);
  // Unlike a window's operations, a failed open is not recorded. The same error serves for URLs
  // and paths.
  if (open_error_) return fail(*open_error_);
  opened_urls_.push_back(url);
  return ok();
}

Status FakeApp::open_path(const std::filesystem::path& path) {
  std::lock_guard lock(mutex_);
  if (open_error_) return fail(*open_error_);
  opened_paths_.push_back(path);
  return ok();
}

std::vector<std::string> FakeApp::opened_urls() const {
  std::lock_guard lock(mutex_);
  return opened_urls_;
}

std::vector<std::filesystem::path> FakeApp::opened_paths() const {
  std::lock_guard lock(mutex_);
  return opened_paths_;
}

void FakeApp::set_open_error(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  open_error_ = std::move(error);
}

Result<std::optional<std::filesystem::path>> FakeApp::pick_folder(std::shared_ptr<Window> parent,
                                                                  std::optional<std::filesystem::path> start,
                                                                  std::optional<std::string> title) {
  std::lock_guard lock(mutex_);
  // Each request is noted, whatever the answer; without a parent window the label is empty.
  folder_requests_.push_back({parent ? parent->label() : std::string(), std::move(start), std::move(title)});
  // With no answer queued, the result is success without a folder. Otherwise answers are used once
  // each, in the order they were queued, and one of them may be an error.
  if (folder_answers_.empty()) return std::optional<std::filesystem::path>{};
  auto answer = std::move(folder_answers_.front());
  folder_answers_.pop_front();
  return answer;
}

void FakeApp::queue_folder_answer(Result<std::optional<std::filesystem::path>> answer) {
  std::lock_guard lock(mutex_);
  folder_answers_.push_back(std::move(answer));
}

std::vector<FakeApp::FolderRequest> FakeApp::folder_requests() const {
  std::lock_guard lock(mutex_);
  return folder_requests_;
}

Status FakeApp::message(const std::string& title, const std::string& text) {
  std::lock_guard lock(mutex_);
  messages_.emplace_back(title, text);
  return ok();
}

Status FakeApp::set_clipboard_files(const std::vector<std::filesystem::path>& paths, ClipboardFiles mode) {
  std::lock_guard lock(mutex_);
  // There is one clipboard: files replace text and the other way round. Cutting /a and /b leaves
  // the pair "cut" and {"/a", "/b"}.
  clipboard_ = {mode == ClipboardFiles::Cut ? "cut" : "copy", {}};
  for (const auto& p : paths) clipboard_.second.push_back(p.string());
  return ok();
}

Status FakeApp::set_clipboard_text(const std::string& text) {
  std::lock_guard lock(mutex_);
  clipboard_ = {"text", {text}};
  return ok();
}

Status FakeApp::show_items_in_file_manager(const std::vector<std::filesystem::path>& paths) {
  std::lock_guard lock(mutex_);
  // With no file manager present the call fails and shown_items_ stays as it was, which lets a
  // test follow the caller's handling of that error.
  if (!file_manager_) return fail("The name org.freedesktop.FileManager1 was not provided by any .service files");
  // Paths from successive calls are joined into one list, so the borders between the calls are
  // lost.
  shown_items_.insert(shown_items_.end(), paths.begin(), paths.end());
  return ok();
}

std::pair<std::string, std::vector<std::string>> FakeApp::clipboard() const {
  std::lock_guard lock(mutex_);
  return clipboard_;
}

void FakeApp::set_file_manager(bool present) {
  std::lock_guard lock(mutex_);
  file_manager_ = present;
}

std::vector<std::filesystem::path> FakeApp::shown_items() const {
  std::lock_guard lock(mutex_);
  return shown_items_;
}

std::vector<std::pair<std::string, std::string>> FakeApp::messages() const {
  std::lock_guard lock(mutex_);
  return messages_;
}

}  // namespace tarnel::shell::fake
