#include "app/window_events.h"

namespace tarnel::app {

void on_main_window_event(shell::App&, shell::Window& window, shell::WindowEvent& event) {
  if (event.kind != shell::WindowEvent::Kind::CloseRequested || window.label() != "main") return;
  if (event.prevent_close) event.prevent_close();
  (void)window.hide();  // a failure leaves it open; nothing to tell anyone
}

}  // namespace tarnel::app
