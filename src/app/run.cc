// The process's run function: tries the desktop's buses, builds the
// configuration on a thread with a large stack, sets the process's
// environment in one step (the web view's switches, the engine's tuning,
// the buses the toolkit may use), composes the shell with the program's
// hooks and runs the event loop until the application exits.
#include "app/run.h"

#include <pthread.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/router.h"
#include "app/second_instance.h"
#include "app/setup.h"
#include "app/tray.h"
#include "app/window_events.h"
#include "common/os_error.h"
#include "common/process_environment.h"
#include "config/app_context.h"
#include "config/embedded_assets.h"
#include "platform/linux/buses/bus_probe.h"
#include "platform/linux/buses/shared_session_bus.h"
#include "platform/linux/buses/desktop_buses.h"
#include "platform/linux/desktop_platform.h"
#include "platform/linux/buses/glib_allocator.h"
#include "platform/linux/media/media_desktop.h"
#include "platform/sim/sim_environment.h"
#include "shell/desktop.h"
#include "shell/world_hook.h"
#include "tarnel/services.h"
#include "web/http_request.h"

namespace tarnel {

namespace {

constexpr size_t kContextStack = 8 * 1024 * 1024;

// Start-up failures end the process at once: nothing unwinds, no exit
// clean-up runs.
[[noreturn]] void fatal(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

// Written back in every case, also when unchanged.
EnvironmentSetting webview_args() {
  return {kWebviewArgsVariable, webview_args_value(std::getenv(kWebviewArgsVariable))};
}

struct ContextJob {
  std::optional<AppContext> context;
};

void* build_context(void* arg) {
  static_cast<ContextJob*>(arg)->context.emplace(load_app_context(AssetProvider(embedded_assets())));
  return nullptr;
}

AppContext load_context_on_big_stack() {
  ContextJob job;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kContextStack);
  pthread_t thread;
  int rc = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack: " + os_error_text(rc));
  pthread_join(thread, nullptr);
  return std::move(*job.context);
}

shell::ShellConfig shell_config(const AppContext& context) {
  shell::ShellConfig config;
  config.product_name = context.product_name;
  config.program_name = context.package.internal_name;
  config.version = context.version;
  config.identifier = context.identifier;
  config.windows = context.windows;
  config.serve = [assets = context.assets](std::string_view path, std::string_view origin) {
    AssetResponse r = serve_asset(assets, path, origin);
    return shell::PageResponse{r.status, std::move(r.content_type), std::move(r.headers), std::move(r.body)};
  };
  config.access = access_policy(*context.permissions);
  config.default_window_icon = context.default_window_icon;
  return config;
}

// A named scenario runs the whole simulated Windows (tests, demonstrations).
// Otherwise the desktop's own services serve what the machine offers, over an
// empty world whose facilities answer as a machine without them; which
// facilities are real is said once on standard error.
void register_platform(shell::App& app, const platform::linux_desktop::DesktopBuses& buses) {
  if (const char* scenario = std::getenv(platform::sim::kScenarioVariable); scenario && *scenario) {
    auto world = platform::sim::world_from_environment();
    if (!world) {
      std::fprintf(stderr, "[sim] %s\n", world.error().c_str());
      world = platform::sim::default_world();
    }
    app.state().manage(std::make_shared<platform::Platform>((*world)->platform()));
    // The end-to-end tests change the simulated machine when they have seen
    // what came before, through their automation hook.
    auto hook = std::make_shared<shell::WorldHook>();
    hook->apply = [world = *world](const std::string& change_json) -> Status {
      auto change = nlohmann::json::parse(change_json, nullptr, false);
      if (change.is_discarded()) return fail("change: not JSON");
      return world->apply_change(change);
    };
    hook->facts = [world = *world] { return world->facts().dump(); };
    app.state().manage(hook);
    return;
  }
  platform::Platform platform = platform::sim::default_world()->platform();
  auto states = platform::linux_desktop::adopt_desktop(platform, buses);
  // Where the shell keeps the strip itself, the platform's bar is not asked.
  if (auto kept = shell::desktop_shell_keeps_strip()) {
    std::erase_if(states, [](const auto& s) { return s.name == "reserved strip"; });
    states.push_back({"reserved strip", true, *kept});
  }
  std::fprintf(stderr, "[desktop] %s\n", platform::linux_desktop::describe(states).c_str());
  // A player's album art on the web comes through the product's transport,
  // with its time-out and size cap.
  platform::linux_desktop::give_art_fetch(platform, [a = &app](const std::string& url, size_t max_bytes,
                                                               platform::linux_desktop::ArtFetchDone done) {
    auto transport = a->state().at<web::HttpTransport>();
    web::HttpRequest request;
    request.url = url;
    request.max_body = max_bytes;
    transport->submit(std::move(request), [done = std::move(done)](Result<web::HttpResponse> r) {
      if (!r) return done(fail(r.error()));
      if (!web::is_success_status(r->status)) return done(fail("HTTP " + std::to_string(r->status)));
      done(std::vector<uint8_t>(r->body.begin(), r->body.end()));
    });
  });
  app.state().manage(std::make_shared<platform::Platform>(std::move(platform)));
}

void on_run_event(shell::App& app, shell::RunEvent event) {
  if (event == shell::RunEvent::Exit) remove_app_bar(app);
}

}  // namespace

// GLib takes its small blocks from malloc, which hands them back: set before
// GLib starts, which is before main.
TARNEL_GLIB_BLOCKS_FROM_MALLOC;

void run_app() {
  // Only what the libraries started as they loaded: the environment step
  // checks that nothing of ours or of GLib runs beside it.
  size_t threads_at_start = running_threads();
  namespace desktop = platform::linux_desktop;
  // The desktop's buses are tried from a child process (the small probe
  // program beside us) while the configuration is built; the process itself
  // has no thread of its own running until its one environment step, which
  // tells the toolkit what answered.
  auto bus_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(desktop::kBusOpenLimitMs);
  auto addresses = desktop::desktop_bus_addresses();
  std::optional<desktop::BusProbe> probe = desktop::BusProbe::start(addresses, bus_deadline);

  // The shell's services (single instance, start with the session, opener,
  // dialogs) are the shell's own; the program gives it these parts.
  shell::ShellHooks hooks;
  hooks.on_second_instance = app::on_second_instance;
  hooks.on_menu_event = app::on_tray_menu_event;
  hooks.on_window_event = app::on_main_window_event;
  hooks.command_handler = app::command_handler;

  AppContext context = load_context_on_big_stack();
  auto verdict = probe->finish();
  std::vector<EnvironmentSetting> environment{webview_args()};
  for (auto& s : shell::desktop_shell_environment()) environment.push_back(std::move(s));
  for (auto& s : desktop::toolkit_bus_environment(addresses, verdict)) environment.push_back(std::move(s));
  // The session bus is shown to the toolkit once the shell is built.
  environment.push_back({"DBUS_SESSION_BUS_ADDRESS", desktop::kHiddenBusAddress});
  if (auto applied = apply_process_environment(environment, threads_at_start); !applied) fatal(applied.error());
  // A child the deadline left unreaped is waited for by a thread, which may
  // start now.
  probe.reset();
  auto buses = std::make_shared<desktop::DesktopBuses>(desktop::connect_desktop_buses(addresses, verdict));
  hooks.setup = [icon = context.default_window_icon, buses](shell::App& app) {
    register_platform(app, *buses);
    return app::app_setup(app, icon);
  };

  auto shell = shell::build_desktop_shell(shell_config(context), std::move(hooks));
  if (!shell) fatal("error while building the application: " + shell.error());
  if (buses->session_answered) {
    // Shown now that the shell is built; GLib's shared session connection
    // (the tray's indicator, GIO's launches) gets the size guard our own
    // have, before anyone else makes it; off this thread, as a session bus
    // may be slow to say hello.
    if (auto shown = replace_process_variable("DBUS_SESSION_BUS_ADDRESS", buses->session_address); !shown)
      std::fprintf(stderr, "bus: %s\n", shown.error().c_str());
    std::thread([] {
      if (auto guarded = desktop::guard_shared_session_bus(); !guarded)
        std::fprintf(stderr, "bus: %s\n", guarded.error().c_str());
    }).detach();
  }
  // After a message the shared connection dropped, the tray's indicator lets
  // go of it so that GDBus's read buffer goes with it.
  desktop::set_shared_bus_holders({.let_go = [&s = **shell] { s.let_go_of_session_bus(); },
                                   .take_up = [&s = **shell](const desktop::SharedBusTakeUp& what) {
                                     s.take_up_session_bus({what.connected, what.refused_peers});
                                   }});
  // A bus that did not answer in time is taken up when ours reaches it: the
  // toolkit is told where it is, GLib's shared connection is guarded, and
  // the tray makes its indicator in place of the fallback icon.
  desktop::take_up_late_buses(*buses, [&s = **shell](desktop::LateBus bus) {
    std::fprintf(stderr, "[desktop] the %s answered late: taken up\n", desktop::late_bus_name(bus));
    if (bus != desktop::LateBus::Session) return;
    if (auto guarded = desktop::guard_shared_session_bus(); !guarded) {
      std::fprintf(stderr, "bus: %s\n", guarded.error().c_str());
      return;
    }
    (void)s.app().post([&s] { s.take_up_session_bus({}); });
  });
  auto code = (*shell)->run(on_run_event);
  if (!code) fatal(code.error());
  // Background threads run to the end of the process: leave without running
  // static destructors under them.
  std::fflush(nullptr);
  std::_Exit(*code);
}

}  // namespace tarnel
