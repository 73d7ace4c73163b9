/*
 * Follows the compositor's list of open windows and answers which one is activated and what
 * program it belongs to. Events are handled only while the constructor's round trip or
 * foreground_window() reads the connection, so the handlers already run under mutex_ and must not
 * lock it again. They store what an event says as pending, and on_done makes it current.
 * window_process_id() and program_of_process() read nothing new: they answer from the state the
 * last reading left. A handler that finds trouble only drops the connection, and the method that
 * was reading then calls let_go_locked().
 */
#include "platform/linux/wayland/toplevel_foreground.h"

#include <cstring>

#include <wayland-client.h>

#include "common/utf16.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr const char* kManagerInterface = "zwlr_foreign_toplevel_manager_v1";

}  // namespace

ToplevelForeground::ToplevelForeground(std::shared_ptr<WindowManager> base,
                                       std::unique_ptr<WaylandConnection> connection,
                                       std::function<std::string(const std::string&)> program_of)
    : ForegroundOver(std::move(base)), program_of_(std::move(program_of)), connection_(std::move(connection)) {
  std::lock_guard lock(mutex_);
  if (!connection_) {
    error_ = "no connection to the compositor";
    return;
  }
  const WaylandGlobal* global = connection_->find(kManagerInterface);
  if (!global) {
    connection_->drop(std::string("the compositor offers no ") + kManagerInterface);
    let_go_locked();
    return;
  }
  // Static because libwayland keeps the pointer to the table, not a copy of it.
  static const zwlr_foreign_toplevel_manager_v1_listener listener = {.toplevel = on_toplevel,
                                                                     .finished = on_finished};
  // Version 3 is the newest whose events the handlers' tables cover. libwayland aborts on an event
  // without a handler, so a higher number here needs new entries there first.
  manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(
      connection_->bind(*global, &zwlr_foreign_toplevel_manager_v1_interface, 3));
  zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &listener, this);
  // The toplevels that exist come at once, each with its first done.
  if (!connection_->roundtrip(WaylandConnection::Clock::now() + WaylandConnection::kAnswerLimit)) let_go_locked();
}

// If the compositor was dropped earlier, its first reason stays and both calls change nothing.
ToplevelForeground::~ToplevelForeground() {
  std::lock_guard lock(mutex_);
  if (connection_) connection_->drop("closed");
  let_go_locked();
}

// The order matters: the reason is copied while the connection still exists, and the handles and
// the manager are destroyed before the connection they belong to is closed. A second call returns
// at once and keeps error_. Not to be called from a handler, since the connection would be freed
// while it is still dispatching.
void ToplevelForeground::let_go_locked() {
  if (!connection_) return;
  error_ = connection_->error();
  for (auto& [id, t] : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(t->handle);
  toplevels_.clear();
  if (manager_) zwlr_foreign_toplevel_manager_v1_destroy(manager_);
  manager_ = nullptr;
  connection_.reset();
}

void ToplevelForeground::on_toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                     zwlr_foreign_toplevel_handle_v1* handle) {
  // The events that are not needed still get empty handlers, because libwayland aborts when one
  // arrives for a null entry.
  static const zwlr_foreign_toplevel_handle_v1_listener listener = {
      .title = [](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
      .app_id = on_app_id,
      .output_enter = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
      .output_leave = [](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
      .state = on_state,
      .done = on_done,
      .closed = on_closed,
      .parent = [](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {},
  };
  auto* self = static_cast<ToplevelForeground*>(data);
  // The window after the 4096th is refused and drops the connection. Events already queued may
  // still arrive after that, and their handles are destroyed here too; drop() keeps the first
  // reason, so the message below does not replace it.
  if (!self->connection_ || !self->connection_->alive() || self->toplevels_.size() >= kMaxToplevels) {
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    if (self->connection_)
      self->connection_->drop("the compositor lists more than " + std::to_string(kMaxToplevels) + " windows");
    return;
  }
  auto t = std::make_unique<Toplevel>();
  t->owner = self;
  t->handle = handle;
  t->id = self->next_id_++;
  // The listener holds the Toplevel's address. It stays valid when the map takes ownership, as
  // only the unique_ptr moves.
  zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, t.get());
  self->toplevels_.emplace(t->id, std::move(t));
}

void ToplevelForeground::on_finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
  auto* self = static_cast<ToplevelForeground*>(data);
  // Only marks the connection; freeing the manager waits until the dispatch that called this has
  // returned.
  if (self->connection_) self->connection_->drop("the compositor stopped listing its windows");
}

void ToplevelForeground::on_app_id(void* data, zwlr_foreign_toplevel_handle_v1*, const char* app_id) {
  auto* t = static_cast<Toplevel*>(data);
  // Copies at most kMaxAppIdBytes, so a longer id is cut and not refused.
  t->pending_app_id.assign(app_id, strnlen(app_id, kMaxAppIdBytes));
}

void ToplevelForeground::on_state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* state) {
  auto* t = static_cast<Toplevel*>(data);
  // Each state event carries the whole set of states, so a window that lost the activation is
  // recognised by the value's absence.
  t->pending_activated = false;
  const auto* values = static_cast<const uint32_t*>(state->data);
  for (size_t i = 0; i < state->size / sizeof(uint32_t); ++i)
    if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) t->pending_activated = true;
}

// Applies the app id and the activation together, so no reader sees half of an update. A field
// that was not sent again keeps its pending value from before.
void ToplevelForeground::on_done(void* data, zwlr_foreign_toplevel_handle_v1*) {
  auto* t = static_cast<Toplevel*>(data);
  t->app_id = t->pending_app_id;
  t->activated = t->pending_activated;
}

void ToplevelForeground::on_closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
  auto* t = static_cast<Toplevel*>(data);
  zwlr_foreign_toplevel_handle_v1_destroy(handle);
  t->owner->toplevels_.erase(t->id);  // frees t
}

// The caller holds mutex_, and the pointer is good only while it does. Handles below the base are
// turned away first, as the subtraction would wrap around.
const ToplevelForeground::Toplevel* ToplevelForeground::toplevel_locked(Hwnd hwnd) const {
  if (hwnd < kToplevelHandleBase) return nullptr;
  auto it = toplevels_.find(hwnd - kToplevelHandleBase);
  return it == toplevels_.end() ? nullptr : it->second.get();
}

Hwnd ToplevelForeground::foreground_window() {
  std::lock_guard lock(mutex_);
  if (!connection_) return 0;
  if (!connection_->dispatch_arrived()) {
    let_go_locked();
    return 0;
  }
  // The map is ordered by id, so if several windows are activated the one listed first is taken.
  for (const auto& [id, t] : toplevels_)
    if (t->activated) return kToplevelHandleBase + id;
  return 0;
}

uint32_t ToplevelForeground::window_process_id(Hwnd hwnd) {
  {
    std::lock_guard lock(mutex_);
    // The low 31 bits of the id go under the top bit: toplevel 5 becomes 0x80000005, and the
    // result cannot fall below kToplevelProcessBase.
    if (const Toplevel* t = toplevel_locked(hwnd)) return kToplevelProcessBase | uint32_t(t->id & 0x7fff'ffff);
  }
  // A handle in the toplevels' range whose window has closed gives 0 and is not passed to the
  // base. The base is asked after the lock is released.
  return hwnd >= kToplevelHandleBase || !base_ ? 0 : base_->window_process_id(hwnd);
}

std::optional<std::string> ToplevelForeground::program_of_process(uint32_t pid) {
  if (pid < kToplevelProcessBase) return std::nullopt;
  std::string app_id;
  {
    std::lock_guard lock(mutex_);
    // Ids wrap only after two thousand million windows; the newest holder wins.
    const Toplevel* found = nullptr;
    // Runs through all of them without stopping: ids ascend, so the last match is the newest. Ids
    // 5 and 5 + 2^31 both give 0x80000005, and the second is kept.
    for (const auto& [id, t] : toplevels_)
      if ((kToplevelProcessBase | uint32_t(id & 0x7fff'ffff)) == pid) found = t.get();
    if (!found) return std::nullopt;
    // Copied because another thread's foreground_window() may free the toplevel once the lock is
    // released.
    app_id = found->app_id;
  }
  // Off the lock: naming the program may read a file.
  return program_of_ ? program_of_(app_id) : app_id;
}

std::string ToplevelForeground::error() {
  std::lock_guard lock(mutex_);
  return connection_ ? connection_->error() : error_;
}

// An id in the toplevels' range that no open window holds is an empty entry, not an error, and the
// base is not asked about it.
Result<std::optional<ProcessEntry>> ToplevelPrograms::entry(uint32_t pid) {
  if (pid < kToplevelProcessBase) return base_->entry(pid);
  auto program = toplevels_->program_of_process(pid);
  if (!program) return std::optional<ProcessEntry>{};
  return std::optional<ProcessEntry>{ProcessEntry{pid, utf8_to_utf16(*program)}};
}

}  // namespace tarnel::platform::linux_desktop
