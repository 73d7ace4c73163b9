// WindowFromPoint and GetAncestor(GA_ROOT) over the simulated windows: the
// topmost visible top-level window holding the point, then, inside it, its
// topmost child holding the point, as deep as children go.
#include "platform/sim/sim_world.h"

namespace tarnel::platform::sim {

namespace {
using Lock = std::lock_guard<std::recursive_mutex>;

bool hit(const SimWindow& w, Point p) { return w.visible && !w.minimized && w.rect && w.rect->contains(p); }
}  // namespace

Hwnd SimWorld::window_from_point(Point p) {
  Lock lock(mutex_);
  if (failing_locked("WindowFromPoint")) return 0;
  Hwnd found = 0;
  for (auto& w : windows_)
    if (w.parent == 0 && hit(w, p)) {
      found = w.hwnd;
      break;
    }
  for (bool deeper = found != 0; deeper;) {
    deeper = false;
    for (auto& w : windows_)
      if (w.parent == found && hit(w, p)) {
        found = w.hwnd;
        deeper = true;
        break;
      }
  }
  return found;
}

Hwnd SimWorld::root_window(Hwnd hwnd) {
  Lock lock(mutex_);
  const SimWindow* w = find_locked(hwnd);
  for (int depth = 0; w && w->parent != 0 && depth < 64; ++depth) w = find_locked(w->parent);
  return w ? w->hwnd : 0;
}

}  // namespace tarnel::platform::sim
