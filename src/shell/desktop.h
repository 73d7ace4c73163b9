#pragma once
// Building and running the desktop shell of the executable. The program hands
// over its configuration and hooks; the shell linked into the executable
// (shell/gtk) implements build_desktop_shell.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/process_environment.h"
#include "common/result.h"
#include "shell/page_bridge.h"
#include "shell/shell.h"

namespace tarnel::shell {

// The answer to one request of a page on the app origin.
struct PageResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // Content-Type among them
  std::vector<unsigned char> body;
};

struct ShellConfig {
  std::string product_name;
  // The program's own name (lower case, no spaces): its windows' class, and
  // what the tray and the desktop's services are told it is called.
  std::string program_name;
  std::string version;
  std::string identifier;
  // Created when the event loop is ready, before the setup hook.
  std::vector<WindowConfig> windows;
  // `path`: the address after the origin, query, fragment and escapes kept.
  std::function<PageResponse(std::string_view path, std::string_view origin)> serve;
  AccessPolicy access;
  std::optional<Image> default_window_icon;
};

// What the shell's holders of the shared session connection take up.
struct SessionBusTakeUp {
  // There is a connection, guarded; none: a tray shows its fallback icon
  // until it is taken up again with one.
  bool connected = true;
  // Unique names of peers whose answers to our calls were dropped as too
  // large: a tray whose desktop service is one of them does not register
  // there again (it would be answered alike, and the connection renewed
  // again), and shows its fallback icon.
  std::vector<std::string> refused_peers;
};

class DesktopShell {
 public:
  virtual ~DesktopShell() = default;
  virtual App& app() = 0;
  // Runs the event loop: creates the configured windows, calls the setup
  // hook, then `on_run_event` (Ready first, Exit last). Returns the exit code,
  // or the setup hook's error text (the loop then does not run).
  virtual Result<int> run(std::function<void(App&, RunEvent)> on_run_event) = 0;
  // GLib's shared session connection is being renewed: the shell's own
  // holders of it (the tray's indicators) drop every reference to it, and
  // later take up the new one. Both on the main thread.
  virtual void let_go_of_session_bus() = 0;
  virtual void take_up_session_bus(const SessionBusTakeUp& what) = 0;
};

// Creates the event loop and the shell's services, in order: single-instance
// guard (a second process hands over its arguments and ends here with exit
// code 0), start with the session, opener, dialogs. The session bus is to be
// hidden from the toolkit while it runs (DBUS_SESSION_BUS_ADDRESS naming no
// bus) and shown after: what GTK decides once about the bus then keeps
// nothing of GLib's shared session connection (shell/gtk/gtk_app.cc).
Result<std::unique_ptr<DesktopShell>> build_desktop_shell(ShellConfig config, ShellHooks hooks);

// What the shell's web engine wants in the process environment, which its
// processes inherit: the run function makes these settings in its one
// environment step, before build_desktop_shell.
std::vector<EnvironmentSetting> desktop_shell_environment();

// How the shell keeps the reserved strip itself, where it does (a layer
// surface's exclusive zone), for the start-up line; none where the
// platform's application bar serves.
std::optional<std::string> desktop_shell_keeps_strip();

}  // namespace tarnel::shell
