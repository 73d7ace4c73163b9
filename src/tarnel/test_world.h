#pragma once
// Test bench for the tarnel's code: a fake shell with `main`, a simulated
// Windows holding `main` as a topmost window, and the flags.
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/sim_world.h"
#include "settings/live_settings.h"
#include "shell/fake/fake_shell.h"
#include "tarnel/tarnel_state.h"

namespace tarnel::testing {

inline constexpr platform::Hwnd kMain = 0x100;

// What the setup sequence registers for the tarnel's code.
inline shell::App& with_tarnel_state(shell::App& app) {
  (void)app.state().ensure<TarnelState>();
  (void)app.state().ensure<HitRectState>();
  (void)app.state().ensure<SettingFlags>();
  return app;
}

struct TestWorld {
  shell::fake::FakeApp app;
  std::shared_ptr<platform::sim::SimWorld> sim = std::make_shared<platform::sim::SimWorld>();
  std::shared_ptr<platform::Platform> p;
  std::shared_ptr<shell::fake::FakeWindow> main;
  TarnelState& state;
  HitRectState& rects;
  std::shared_ptr<SettingFlags> flags;
  std::vector<std::string> log;

  // One 1920 x 1080 monitor at the given DPI; `main` at the top centre.
  explicit TestWorld(uint32_t dpi = 96)
      : state(tarnel_state(with_tarnel_state(app))), rects(hit_rect_state(app)), flags(setting_flags(app.state())) {
    double s = dpi / 96.0;
    sim->add_monitor({{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, dpi, true});
    app.set_monitors({shell::Monitor{"one", {0, 0}, {1920, 1080}, {{0, 0}, {1920, 1040}}, s}});
    p = std::make_shared<platform::Platform>(sim->platform());
    app.state().manage(p);
    main = app.add_window("main");
    int32_t w = int32_t(600 * s), h = int32_t(60 * s);
    main->edit([&](shell::fake::FakeWindowState& st) {
      st.native_handle = kMain;
      st.scale_factor = s;
      st.position = {(1920 - w) / 2, 0};
      st.size = {uint32_t(w), uint32_t(h)};
    });
    platform::sim::SimWindow sw;
    sw.hwnd = kMain;
    sw.class_name = "TarnelWindow";
    sw.rect = platform::ScreenRect{(1920 - w) / 2, 0, (1920 - w) / 2 + w, h};
    sw.ex_style = platform::WS_EX_TOPMOST;
    sim->add_window(sw);
    flags->TARNEL_ENABLED = true;
    state.log = [this](const std::string& line) { log.push_back(line); };
  }

  platform::ScreenRect main_rect() { return *sim->window_rect(kMain); }
};

}  // namespace tarnel::testing
