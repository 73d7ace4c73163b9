// The world's side of the Clock app: its process and windows, child-window
// enumeration, and the UI Automation calls the Clock mirror makes (the
// descendant search, names, Invoke) over both the Clock app's live element
// list and the static element trees of the other windows.
#include <fmt/format.h>

#include "platform/sim/sim_world.h"

namespace tarnel::platform::sim {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Element ids above this belong to the Clock app (its root, then root + key);
// the static trees count from 1.
constexpr uint64_t kClockRoot = uint64_t(1) << 40;

}  // namespace

void SimWorld::remove_process(uint32_t pid) {
  Lock lock(mutex_);
  processes_.erase(pid);
}

void SimWorld::add_child_window(Hwnd parent, Hwnd child, uint32_t pid) {
  Lock lock(mutex_);
  child_windows_[child] = {parent, pid};
}

std::vector<Hwnd> SimWorld::enum_child_windows(Hwnd parent) {
  Lock lock(mutex_);
  std::vector<Hwnd> out;
  if (failing_locked("EnumChildWindows")) return out;
  for (auto& [child, owner] : child_windows_)
    if (owner.first == parent) out.push_back(child);
  return out;
}

std::shared_ptr<SimClockApp> SimWorld::start_clock_app(const SimClockSpec& spec) {
  close_clock_app();
  std::function<SimClockApp::TimePoint()> now;
  if (spec.real_time) now = [] { return std::chrono::steady_clock::now(); };
  else now = [this] { return clock_.now(); };
  auto app = std::make_shared<SimClockApp>(std::move(now));
  add_process(spec.frame_host_pid, u"ApplicationFrameHost.exe");
  add_process(spec.pid, spec.exe);
  SimWindow frame;
  frame.hwnd = spec.frame;
  frame.class_name = "ApplicationFrameWindow";
  frame.title = "Clock";
  frame.pid = spec.frame_host_pid;
  frame.rect = spec.rect;
  frame.minimized = spec.minimized;
  add_window(std::move(frame));
  Lock lock(mutex_);
  child_windows_[spec.content] = {spec.frame, spec.pid};
  uia_roots_[spec.frame] = kClockRoot;
  clock_app_ = app;
  clock_spec_ = spec;
  return app;
}

void SimWorld::close_clock_app() {
  Lock lock(mutex_);
  if (!clock_app_) return;
  processes_.erase(clock_spec_.pid);
  remove_window(clock_spec_.frame);
  clock_app_.reset();
}

std::shared_ptr<SimClockApp> SimWorld::clock_app() const {
  Lock lock(mutex_);
  return clock_app_;
}

Result<std::vector<uint64_t>> SimWorld::uia_find_all(uint64_t id) {
  std::shared_ptr<SimClockApp> app;
  {
    Lock lock(mutex_);
    if (failing_locked("FindAll")) return fail("FindAll failed");
    if (id == kClockRoot) {
      // A minimised packaged app is suspended: its window shows no content.
      auto* frame = find_locked(clock_spec_.frame);
      if (frame && frame->minimized) return std::vector<uint64_t>{};
      app = clock_app_;
    }
    if (!app) {
      if (id == 0 || id > uia_nodes_.size()) return fail("element unavailable");
      // Pre-order walk of the static tree below the element.
      std::vector<uint64_t> out;
      std::vector<uint64_t> stack;
      if (auto c = uia_nodes_[id - 1].first_child) stack.push_back(c);
      while (!stack.empty()) {
        uint64_t n = stack.back();
        stack.pop_back();
        out.push_back(n);
        if (auto s = uia_nodes_[n - 1].next_sibling) stack.push_back(s);
        if (auto c = uia_nodes_[n - 1].first_child) stack.push_back(c);
      }
      return out;
    }
  }
  // The app renders its list from its own clock, outside the world's lock.
  std::vector<uint64_t> out;
  for (auto& e : app->elements()) out.push_back(kClockRoot + e.key);
  return out;
}

Result<std::string> SimWorld::uia_name(uint64_t id) {
  std::shared_ptr<SimClockApp> app;
  {
    Lock lock(mutex_);
    if (failing_locked("get_CurrentName")) return fail("get_CurrentName failed");
    if (id <= kClockRoot) {
      // The static trees' elements carry no names.
      if (id == 0 || id > uia_nodes_.size()) return fail("element unavailable");
      return std::string();
    }
    app = clock_app_;
  }
  if (!app) return fail("element unavailable");
  auto name = app->name(id - kClockRoot);
  if (!name) return fail("element unavailable");
  return *name;
}

Status SimWorld::uia_invoke(uint64_t id) {
  std::shared_ptr<SimClockApp> app;
  {
    Lock lock(mutex_);
    if (id > kClockRoot) app = clock_app_;
  }
  // Logged by name: what a user would see pressed.
  std::optional<std::string> name;
  if (app) name = app->name(id - kClockRoot);
  {
    Lock lock(mutex_);
    log_locked(fmt::format("Invoke {}", name ? *name : std::to_string(id)));
    if (failing_locked("Invoke")) return fail("Invoke failed");
  }
  // Only the Clock app's buttons carry the Invoke pattern here.
  if (!app || !app->invoke(id - kClockRoot)) return fail("GetCurrentPatternAs(Invoke) failed");
  return ok();
}

}  // namespace tarnel::platform::sim
