#pragma once
// Test helper: GTK started on an X server of the test's own.
#include <gtk/gtk.h>

#include <memory>

#include "common/test_environment.h"
#include "shell/gtk/x11/test_xvfb.h"

namespace tarnel::shell::gtk::testing {

struct GtkDisplay {
  std::unique_ptr<Xvfb> server;  // null: no Xvfb to run
  bool started = false;          // GTK opened the server's display
};

// On a busy machine a fresh server now and then runs but cannot be reached
// (another X server starting at the same moment took its socket): GTK is
// tried again on a new one, a few times at most, and reads DISPLAY afresh on
// each try. No accessibility bridge: without a session bus it would have
// D-Bus launch one on the test's display, and that outlives the test.
inline GtkDisplay start_gtk_on_xvfb(tarnel::testing::ScopedEnvironment& env) {
  env.set("GDK_BACKEND", "x11");
  env.set("NO_AT_BRIDGE", "1");
  GtkDisplay display;
  for (int attempt = 0; attempt < 3 && !display.started; ++attempt) {
    display.server.reset();  // one server at a time
    display.server = std::make_unique<Xvfb>();
    if (display.server->name().empty()) {
      display.server.reset();
      break;
    }
    env.set("DISPLAY", display.server->name());
    display.started = gtk_init_check(nullptr, nullptr);
  }
  return display;
}

}  // namespace tarnel::shell::gtk::testing
