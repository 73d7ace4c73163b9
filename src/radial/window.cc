#include "radial/window.h"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <thread>

#include "common/runtime.h"
#include "radial/watcher.h"
#include "tarnel/rest.h"
#include "tarnel/threads.h"

namespace tarnel::radial {

shell::WindowConfig radial_window_config() {
  shell::WindowConfig c;
  c.label = kRadialLabel;
  c.url = "index.html";
  c.title = "Solvo Tarnel Radial";
  c.width = c.height = kParkedSize;
  c.position = shell::LogicalPosition{0, 0};
  // Resizable for the program only (it has no frame to drag): the GTK shell
  // will not shrink a fixed-size window back to the parked 32 x 32.
  c.resizable = true;
  c.visible = true;
  c.transparent = true;
  c.decorations = false;
  c.always_on_top = true;
  // Never the foreground window, never in the taskbar or the switcher.
  c.focus = false;
  c.focusable = false;
  c.skip_taskbar = true;
  c.shadow = false;
  // A page that died is not reloaded in place: the watcher builds a fresh
  // window, parked and with nothing kept from the gesture it died in.
  c.reload_on_crash = false;
  // Laid over the monitor while it shows; moved by its margins.
  c.role = shell::SurfaceRole::Overlay;
  return c;
}

void create_radial_window(shell::App& app, TarnelState& flags) {
  if (app.window(kRadialLabel)) return;
  auto built = app.create_window(radial_window_config());
  if (!built) {
    std::fprintf(stderr, "[radial] gagal membuat jendela: %s\n", built.error().c_str());
    flags.RADIAL_WINDOW_CREATING.store(false);
    return;
  }
  // Clicks fall through to what lies below until a drag raises it.
  (void)(*built)->set_ignore_cursor_events(true);
  std::fprintf(stderr, "[radial] jendela dibuat (diparkir %ux%u)\n", kParkedSize, kParkedSize);
}

void spawn_create_radial_window(shell::App& app) {
  auto runtime = app.state().get<Runtime>();
  if (!runtime) {
    tarnel_state(app).RADIAL_WINDOW_CREATING.store(false);  // asked again at the next refresh
    return;
  }
  runtime->spawn([](shell::App& app) -> Task<void> {
    create_radial_window(app, tarnel_state(app));
    co_return;
  }(app));
}

void start_radial_watch_thread(shell::App& app) {
  auto p = tarnel_platform(app);
  if (!p) return;
  shell::App* a = &app;
  std::thread t([a, p] {
    auto& state = tarnel_state(*a);
    RadialWatcher watcher(*a, *p, state, [a] { spawn_create_radial_window(*a); }, Clock::now());
    // A steady 8 ms grid while a button is down or a ring is shown; asleep
    // on the rest signal otherwise.
    std::this_thread::sleep_until(next_tick(Clock::now(), kTickWait, {}));
    for (;;) {
      uint64_t seen = state.REST_WAKE.generation();
      watcher.tick(Clock::now());
      wait_after_cycle(state, seen, watcher.at_rest(), kTickWait, {});
    }
  });
  pthread_setname_np(t.native_handle(), "tarnel-radial");
  t.detach();
}

}  // namespace tarnel::radial
