#include "shell/gtk/gtk_app.h"

#include <glib-unix.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
// Xlib names a type Status; ours is the result type.
#undef Status

#include <csignal>
#include <filesystem>
#include <string_view>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/atomic_file.h"
#include "common/own_module.h"
#include "shell/gtk/allocator_scavenger.h"
#include "shell/gtk/gtk_automation.h"
#include "shell/gtk/gtk_clipboard.h"
#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/page_answer.h"
#include "shell/gtk/user_launch_context.h"

namespace tarnel::shell::gtk {

namespace {

// The folder beside the executable whose modules WebKit loads into each web
// process.
constexpr std::string_view kWebProcessExtensions = "web-process";

// GTK asks once, at the first list of URI drag targets (the web views make
// one), whether the desktop offers its file transfer portal, and where it
// does, keeps a proxy of it, and with it GLib's shared session connection,
// for the life of the process: that connection could then never be renewed
// after a peer's message grew its read buffer (with the portal there, a
// 64 MB call left 60 MB behind for good). Asked here, while the session bus
// is still hidden from the toolkit, GTK finds no portal and keeps nothing.
// What is lost: dragging files in through the portal, which sandboxed
// programs offer beside the plain list of URIs the page reads.
void settle_file_transfer_portal() {
  GtkTargetList* targets = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_uri_targets(targets, 0);
  gtk_target_list_unref(targets);
}

using nlohmann::json;

Monitor monitor_info(GdkMonitor* monitor, int index) {
  GdkRectangle geometry, work;
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int s = std::max(1, gdk_monitor_get_scale_factor(monitor));
  const char* model = gdk_monitor_get_model(monitor);
  Monitor m;
  m.name = model && *model ? model : fmt::format("monitor-{}", index);
  m.position = {geometry.x * s, geometry.y * s};
  m.size = {uint32_t(geometry.width * s), uint32_t(geometry.height * s)};
  m.work_area = {{work.x * s, work.y * s}, {uint32_t(work.width * s), uint32_t(work.height * s)}};
  m.scale_factor = s;
  return m;
}

std::filesystem::path special_dir(GUserDirectory which, const char* fallback) {
  if (const char* dir = g_get_user_special_dir(which)) return dir;
  return std::filesystem::path(g_get_home_dir()) / fallback;
}

void serve_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* app = static_cast<GtkApp*>(data);
  std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::string origin(kPageOrigin);
  if (!uri.starts_with(origin) || !app->config().serve) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // The full address still holds the query and fragment and the escapes;
  // the asset server strips and decodes them.
  PageResponse page = app->config().serve(std::string_view(uri).substr(origin.size()), origin);
  GBytes* bytes = g_bytes_new(page.body.data(), page.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(page.body.size()));
  webkit_uri_scheme_response_set_status(response, guint(page.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, page.content_type.c_str());
  // Own headers replace the content type: it must be among them.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  bool has_type = false;
  for (const auto& [name, value] : page.headers) {
    soup_message_headers_append(headers, name.c_str(), value.c_str());
    has_type = has_type || g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0;
  }
  if (!has_type && !page.content_type.empty())
    soup_message_headers_append(headers, "Content-Type", page.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Runs the closures that were waiting when it started, each outside the
// lock: those queued meanwhile wait for the next round.
void run_waiting(std::mutex& mutex, std::deque<std::function<void()>>& queue) {
  size_t batch;
  {
    std::lock_guard lock(mutex);
    batch = queue.size();
  }
  for (size_t i = 0; i < batch; ++i) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex);
      if (queue.empty()) break;
      next = std::move(queue.front());
      queue.pop_front();
    }
    next();
  }
}

}  // namespace

GtkApp::GtkApp(ShellConfig config, ShellHooks hooks)
    : config_(std::move(config)), hooks_(std::move(hooks)), main_thread_(std::this_thread::get_id()) {}

GtkApp::~GtkApp() {
  // Its thread posts to this app: it stops before any member it reaches goes.
  hand_overs_.reset();
}

Status GtkApp::build() {
  // Named before GTK, WebKit or any library asks: the windows' WM_CLASS, the
  // tray, the web process's media player and every D-Bus peer read it from
  // here, and a name left unset is taken from whoever sets one first.
  if (!config_.program_name.empty()) g_set_prgname(config_.program_name.c_str());
  if (!config_.product_name.empty()) g_set_application_name(config_.product_name.c_str());
  // The single-instance guard comes first, so that a second process ends
  // before anything else exists (a display included).
  auto instance = SingleInstance::acquire(runtime_folder(), config_.identifier);
  if (!instance) return fail("single instance: " + instance.error());
  if (!instance->primary()) {
    LaunchRequest request;
    if (std::FILE* f = std::fopen("/proc/self/cmdline", "rb")) {
      std::string all;
      char buf[4096];
      size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) all.append(buf, n);
      std::fclose(f);
      for (size_t start = 0; start < all.size();) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        request.argv.push_back(all.substr(start, end - start));
        start = end + 1;
      }
    }
    std::error_code ec;
    request.cwd = std::filesystem::current_path(ec).string();
    // Unreachable first instance: end all the same.
    (void)instance->hand_over(request);
    std::fflush(nullptr);
    std::_Exit(0);
  }
  // Windows that place themselves and stay on top need X11 or the layer
  // shell: the choice was made once, before any thread ran, and the
  // environment step has named it in GDK_BACKEND.
  const SessionChoice& choice = session_at_start();
  session_ = choice.backend;
  std::fprintf(stderr, "%s\n", session_line(choice).c_str());
  gdk_set_allowed_backends(gdk_backend_of(session_));
  if (!gtk_init_check(nullptr, nullptr))
    return fail(fmt::format("cannot open the {} display", gdk_backend_of(session_)));
  main_thread_ = std::this_thread::get_id();
  settle_file_transfer_portal();
  // The second connection reads an X server's pointer and pixels; a Wayland
  // surface's pointer comes from its own events (surface_pointer).
  if (!on_wayland()) {
    if (auto reader = XDisplayReader::open(gdk_display_get_name(gdk_display_get_default())))
      reader_ = std::move(*reader);
    else
      std::fprintf(stderr, "pointer reader: %s\n", reader.error().c_str());
  }

  instance_.emplace(std::move(*instance));
  // Each request that arrives whole is the callback's, on the main thread.
  auto listener = HandOverListener::start(instance_->listen_fd(), [this](LaunchRequest request) {
    if (!hooks_.on_second_instance) return;
    (void)post([this, request = std::move(request)]() mutable {
      hooks_.on_second_instance(*this, std::move(request.argv), std::move(request.cwd));
    });
  });
  if (!listener) return fail("single instance: " + listener.error());
  hand_overs_ = std::move(*listener);

  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  autostart_ = std::make_unique<XdgAutostart>(g_get_user_config_dir(), config_.identifier, config_.product_name, exe);
  // Only this instance writes the entry: temporaries beside it are leftovers.
  remove_stale_temporaries(autostart_->entry_path());

  // The engine's allocator in our process; each web process slows its own
  // (web_process/slow_scavenger.cc).
  (void)slow_allocator_scavenger();
  // One web context for every window; the page's storage lives in our data folder.
  auto data = std::filesystem::path(g_get_user_data_dir()) / config_.identifier / "webview";
  auto cache = std::filesystem::path(g_get_user_cache_dir()) / config_.identifier / "webview";
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
      "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // The web processes reach no session bus, so that the page's sounds never
  // make them a media player there (web_process/hide_session_bus.cc).
  if (auto extensions = beside_executable(kWebProcessExtensions); extensions && std::filesystem::is_directory(*extensions))
    webkit_web_context_set_web_extensions_directory(context_, extensions->c_str());
  else
    std::fprintf(stderr, "shell: no %s folder beside the executable; the page's sounds may show it as a media player\n",
                 std::string(kWebProcessExtensions).c_str());
  webkit_web_context_register_uri_scheme(context_, std::string(kPageScheme).c_str(), serve_request, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kPageScheme).c_str());

  watch_monitors();

  // Windows follow the compositing manager coming and going.
  g_signal_connect(gdk_screen_get_default(), "composited-changed", G_CALLBACK(+[](GdkScreen*, gpointer a) {
                     for (auto& w : static_cast<GtkApp*>(a)->gtk_windows()) w->apply_shapes();
                   }),
                   this);

  // A polite end from the session or a terminal is a Quit.
  for (int sig : {SIGTERM, SIGINT})
    g_unix_signal_add(sig,
                      +[](gpointer a) -> gboolean {
                        (void)static_cast<GtkApp*>(a)->request_exit(0);
                        return G_SOURCE_CONTINUE;
                      },
                      this);

  if (const char* path = std::getenv("TARNEL_AUTOMATION_SOCKET"); path && *path)
    automation_ = AutomationServer::start(*this, path);
  return ok();
}

Result<int> GtkApp::run(std::function<void(App&, RunEvent)> on_run_event) {
  on_run_ = std::move(on_run_event);
  for (const auto& config : config_.windows) {
    auto created = create_window_main(config);
    if (!created) return fail(fmt::format("error while running the application: failed to create window `{}`: {}",
                                          config.label, created.error()));
  }
  if (hooks_.setup) {
    auto status = hooks_.setup(*this);
    if (!status) return fail("Failed to setup app: error encountered during setup hook: " + status.error());
  }
  if (on_run_) on_run_(*this, RunEvent::Ready);
  gtk_main();
  if (on_run_) on_run_(*this, RunEvent::Exit);
  {
    std::lock_guard lock(post_mutex_);
    loop_gone_ = true;
    posts_.clear();
  }
  for (auto& w : gtk_windows()) {
    if (!w->alive()) continue;
    gtk_widget_hide(w->widget());
    gtk_widget_destroy(w->widget());
  }
  return exit_code_;
}

// ---------------------------------------------------------------- windows

std::vector<std::shared_ptr<GtkShellWindow>> GtkApp::gtk_windows() {
  std::lock_guard lock(windows_mutex_);
  return windows_;
}

WebKitWebView* GtkApp::any_web_view() {
  for (const auto& w : gtk_windows())
    if (w->view()) return w->view();
  return nullptr;
}

std::shared_ptr<GtkShellWindow> GtkApp::gtk_window(std::string_view label) {
  std::lock_guard lock(windows_mutex_);
  for (const auto& w : windows_)
    if (w->label() == label) return w;
  return nullptr;
}

std::shared_ptr<Window> GtkApp::window(std::string_view label) { return gtk_window(label); }

std::vector<std::shared_ptr<Window>> GtkApp::windows() {
  std::lock_guard lock(windows_mutex_);
  return {windows_.begin(), windows_.end()};
}

Result<std::shared_ptr<Window>> GtkApp::create_window(const WindowConfig& config) {
  return on_main<Result<std::shared_ptr<Window>>>([this, config] { return create_window_main(config); });
}

Result<std::shared_ptr<Window>> GtkApp::create_window_main(const WindowConfig& config) {
  if (gtk_window(config.label)) return fail(fmt::format("a window with label `{}` already exists", config.label));
  auto w = std::make_shared<GtkShellWindow>(*this, config);
  if (auto st = w->build(); !st) return fail(st.error());
  std::lock_guard lock(windows_mutex_);
  windows_.push_back(w);
  return std::static_pointer_cast<Window>(w);
}

void GtkApp::window_event(GtkShellWindow& window, WindowEvent& event) {
  if (hooks_.on_window_event) hooks_.on_window_event(*this, window, event);
}

void GtkApp::window_destroyed(GtkShellWindow& window) {
  WindowEvent event;
  event.kind = WindowEvent::Kind::Destroyed;
  window_event(window, event);
  std::lock_guard lock(windows_mutex_);
  std::erase_if(windows_, [&](const auto& w) { return w.get() == &window; });
}

void GtkApp::menu_event(const std::string& id) {
  if (hooks_.on_menu_event) hooks_.on_menu_event(*this, id);
}

void GtkApp::deliver_drag(GtkShellWindow& window, const DragDropEvent& drag) {
  static constexpr const char* kNames[] = {"enter", "over", "drop", "leave"};
  json payload;
  payload["type"] = kNames[static_cast<int>(drag.kind)];
  if (drag.kind == DragDropEvent::Kind::Enter || drag.kind == DragDropEvent::Kind::Drop) payload["paths"] = drag.paths;
  payload["position"] = {{"x", drag.position.x}, {"y", drag.position.y}};
  (void)emit_to(window.label(), "tarnel://drag-drop",
                payload.dump(-1, ' ', false, json::error_handler_t::replace));
  WindowEvent event;
  event.kind = WindowEvent::Kind::DragDrop;
  event.drag = drag;
  window_event(window, event);
}

// ---------------------------------------------------------------- display

// X11 root properties that change the monitors' work areas.
constexpr const char* kWorkAreaProperties[] = {"_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_SUPPORTING_WM_CHECK",
                                               "_NET_SUPPORTED"};

void GtkApp::watch_monitors() {
  GdkDisplay* display = gdk_display_get_default();
  GdkScreen* screen = gdk_screen_get_default();
  auto forget = G_CALLBACK(+[](GObject*, gpointer a) { static_cast<GtkApp*>(a)->forget_monitors(); });
  static constexpr auto watch_monitor = [](GdkMonitor* m, gpointer a) {
    g_signal_connect(m, "notify", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer a) {
                       static_cast<GtkApp*>(a)->forget_monitors();
                     }),
                     a);
  };
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) watch_monitor(gdk_display_get_monitor(display, i), this);
  g_signal_connect(display, "monitor-added", G_CALLBACK(+[](GdkDisplay*, GdkMonitor* m, gpointer a) {
                     watch_monitor(m, a);
                     static_cast<GtkApp*>(a)->forget_monitors();
                   }),
                   this);
  g_signal_connect(display, "monitor-removed", forget, this);
  g_signal_connect(screen, "monitors-changed", forget, this);
  g_signal_connect(screen, "size-changed", forget, this);
  // GDK reads the work area from root properties on every call and tells
  // nobody when they change: watch them here.
  GdkWindow* root = gdk_screen_get_root_window(screen);
  if (!GDK_IS_X11_WINDOW(root)) return;
  ::Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
  ::Window xroot = GDK_WINDOW_XID(root);
  XWindowAttributes attrs;
  if (XGetWindowAttributes(xdisplay, xroot, &attrs))
    XSelectInput(xdisplay, xroot, attrs.your_event_mask | PropertyChangeMask);
  gdk_window_add_filter(
      root,
      +[](GdkXEvent* xevent, GdkEvent*, gpointer a) -> GdkFilterReturn {
        auto* e = static_cast<XEvent*>(xevent);
        if (e->type != PropertyNotify) return GDK_FILTER_CONTINUE;
        GdkDisplay* display = gdk_display_get_default();
        for (const char* name : kWorkAreaProperties)
          if (e->xproperty.atom == gdk_x11_get_xatom_by_name_for_display(display, name)) {
            static_cast<GtkApp*>(a)->forget_monitors();
            break;
          }
        return GDK_FILTER_CONTINUE;
      },
      this);
}

void GtkApp::forget_monitors() {
  {
    std::lock_guard lock(monitors_mutex_);
    monitors_.reset();
    primary_.reset();
  }
  for (auto& w : gtk_windows()) w->forget_place();
}

Result<std::vector<Monitor>> GtkApp::read_monitors() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return fail("no display");
  std::vector<Monitor> all;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
    all.push_back(monitor_info(gdk_display_get_monitor(display, i), i));
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  if (!primary && gdk_display_get_n_monitors(display) > 0) primary = gdk_display_get_monitor(display, 0);
  std::optional<Monitor> main_one;
  if (primary) {
    main_one = monitor_info(primary, 0);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
      if (gdk_display_get_monitor(display, i) == primary) main_one = all[size_t(i)];
  }
  std::lock_guard lock(monitors_mutex_);
  monitors_ = all;
  primary_ = main_one;
  return all;
}

Result<std::vector<Monitor>> GtkApp::monitors() {
  {
    std::lock_guard lock(monitors_mutex_);
    if (monitors_) return *monitors_;
  }
  return on_main<Result<std::vector<Monitor>>>([this] { return read_monitors(); });
}

Result<std::optional<Monitor>> GtkApp::primary_monitor() {
  {
    std::lock_guard lock(monitors_mutex_);
    if (primary_) return *primary_;
  }
  return on_main<Result<std::optional<Monitor>>>([this]() -> Result<std::optional<Monitor>> {
    if (auto all = read_monitors(); !all) return fail(all.error());
    std::lock_guard lock(monitors_mutex_);
    return primary_.value_or(std::nullopt);
  });
}

void GtkApp::surface_pointer(std::optional<PhysicalPosition> at, std::optional<bool> left) {
  std::vector<std::function<void()>> watchers;
  {
    std::lock_guard lock(surface_pointer_mutex_);
    surface_pointer_.at = at;
    if (left) surface_pointer_.left = *left;
    watchers = surface_pointer_watchers_;
  }
  for (auto& w : watchers) w();
}

Result<PhysicalPosition> GtkApp::cursor_position() {
  if (on_wayland()) {
    std::lock_guard lock(surface_pointer_mutex_);
    if (!surface_pointer_.at) return fail("the pointer is over none of our windows");
    return *surface_pointer_.at;
  }
  if (reader_) {
    auto p = reader_->pointer();
    if (!p) return fail(p.error());
    return p->position;
  }
  return on_main<Result<PhysicalPosition>>([]() -> Result<PhysicalPosition> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return fail("no display");
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    if (!pointer) return fail("no pointer");
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(display, x, y);
    int s = monitor ? std::max(1, gdk_monitor_get_scale_factor(monitor)) : 1;
    return PhysicalPosition{x * s, y * s};
  });
}

Result<bool> GtkApp::left_button_down() {
  if (on_wayland()) {
    std::lock_guard lock(surface_pointer_mutex_);
    return surface_pointer_.left;
  }
  if (!reader_) return fail("not supported by this shell");
  auto p = reader_->pointer();
  if (!p) return fail(p.error());
  return p->left_button;
}

Result<App::PointerState> GtkApp::pointer_state() {
  if (on_wayland()) {
    std::lock_guard lock(surface_pointer_mutex_);
    if (!surface_pointer_.at) return fail("the pointer is over none of our windows");
    return PointerState{*surface_pointer_.at, surface_pointer_.left};
  }
  if (!reader_) return App::pointer_state();
  auto p = reader_->pointer();
  if (!p) return fail(p.error());
  return PointerState{p->position, p->left_button};
}

bool GtkApp::watch_pointer_input(std::function<void()> changed) {
  if (on_wayland()) {
    std::lock_guard lock(surface_pointer_mutex_);
    surface_pointer_watchers_.push_back(std::move(changed));
    return true;
  }
  return reader_ && reader_->watch_input_changes(std::move(changed));
}

Result<Rgba> GtkApp::screen_pixel(PhysicalPosition at) {
  if (!reader_) return fail("not supported by this shell");
  return reader_->pixel(at);
}

Result<Image> GtkApp::screen_image(PhysicalRect rect) {
  if (!reader_) return fail("not supported by this shell");
  return reader_->image(rect.position, rect.size);
}

std::vector<Result<Image>> GtkApp::screen_images(std::span<const PhysicalRect> rects) {
  if (!reader_) return App::screen_images(rects);
  return reader_->images(rects);
}

std::vector<std::optional<Rgba>> GtkApp::screen_pixels_below(uint64_t own, std::span<const PhysicalPosition> points) {
  if (!reader_ || own > UINT32_MAX) return App::screen_pixels_below(own, points);
  return reader_->pixels_below(uint32_t(own), points);
}

// ---------------------------------------------------------------- events and the page bridge

Status GtkApp::emit(std::string_view event, const std::string& payload_json) {
  return emit_impl(std::nullopt, event, payload_json);
}

Status GtkApp::emit_to(std::string_view label, std::string_view event, const std::string& payload_json) {
  return emit_impl(std::string(label), event, payload_json);
}

Status GtkApp::emit_impl(std::optional<std::string> label, std::string_view event, const std::string& payload) {
  if (!is_valid_event_name(event)) return fail(fmt::format("illegal event name: {}", event));
  std::string name(event);
  std::string script = receive_script(event_message(event, payload));
  size_t bytes = script.size();
  send_to_pages(
      [this, label, name, script = std::move(script)](PageOutbox::Taken taken) {
        // Taken once every page it went to has run it (the last copy let go).
        struct WhenAllRan {
          PageOutbox::Taken taken;
          ~WhenAllRan() { taken(); }
        };
        auto all = std::make_shared<WhenAllRan>(std::move(taken));
        for (const auto& w : gtk_windows()) {
          if (label && w->label() != *label) continue;
          if (w->subscriptions().contains(name)) w->evaluate(script, [all] {});
        }
      },
      bytes);
  listeners_.deliver(name, payload);
  return ok();
}

uint64_t GtkApp::listen(std::string_view event, std::function<void(const std::string&)> fn) {
  return listeners_.listen(event, std::move(fn));
}

void GtkApp::unlisten(uint64_t id) { listeners_.unlisten(id); }

// Messages to pages go through the outbox (its lanes say why). The main
// thread hands its own small message over at once, after the small ones
// waiting. Small messages get their turn at the default priority; large
// ones only when nothing more urgent is ready, below the web views' own
// work (reading the pages' next calls among it), one bounded turn at a time.
// A page has taken a message once a script evaluated after it has run: the
// web process handles what it is sent in order.
void GtkApp::send_to_pages(PageOutbox::Deliver deliver, size_t bytes) {
  outbox_.push(std::move(deliver), bytes);
  if (PageOutbox::lane_of(bytes) == PageOutbox::Lane::Small && is_main_thread()) outbox_.deliver_small_now();
}

void GtkApp::schedule_page_turn(PageOutbox::Lane lane) {
  auto small_turn = +[](gpointer a) -> gboolean {
    return static_cast<GtkApp*>(a)->outbox_.turn(PageOutbox::Lane::Small) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  };
  auto large_turn = +[](gpointer a) -> gboolean {
    return static_cast<GtkApp*>(a)->outbox_.turn(PageOutbox::Lane::Large) ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
  };
  if (lane == PageOutbox::Lane::Small)
    g_idle_add_full(G_PRIORITY_DEFAULT, small_turn, this, nullptr);
  else
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, large_turn, this, nullptr);
}

void GtkApp::handle_page_message(GtkShellWindow& window, const std::string& text,
                                 std::shared_ptr<PageAnswer> answer) {
  // Through the outbox, so that an event made before the reply reaches the
  // page first (a large event may be overtaken by a small reply). A reply
  // to an earlier page load is let go by WebKit; a call that gets none (its
  // id unreadable) is refused when the answer is let go. Only a large reply
  // waits to be taken (what it keeps with it); a small one is taken when
  // sent.
  auto reply_for = [this, answer](uint64_t id) {
    return Reply([this, answer, id](bool ok, std::string value, Reply::Keep keep) {
      std::string message = reply_message(id, ok, value);
      size_t bytes = message.size();
      bool large = PageOutbox::lane_of(bytes) == PageOutbox::Lane::Large;
      send_to_pages(
          [answer, large, message = std::move(message), keep = std::move(keep)](PageOutbox::Taken taken) mutable {
            if (!large) return answer->send(message);
            answer->send(message, [taken = std::move(taken), keep = std::move(keep)]() mutable {
              keep.reset();
              taken();
            });
          },
          bytes);
    });
  };
  shell::handle_page_message(*this, config_.access, hooks_.command_handler, window.subscriptions(), window.label(),
                             window.page_is_local(), text, reply_for);
}

// ---------------------------------------------------------------- main thread

Status GtkApp::post(std::function<void()> fn) {
  std::lock_guard lock(post_mutex_);
  if (loop_gone_) return fail("the event loop is gone");
  posts_.push_back(std::move(fn));
  if (!drain_scheduled_) {
    drain_scheduled_ = true;
    // Never at once, also on the main thread: the order is the posting order.
    g_idle_add_full(G_PRIORITY_DEFAULT,
                    +[](gpointer a) -> gboolean {
                      return static_cast<GtkApp*>(a)->drain_posts() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
                    },
                    this, nullptr);
  }
  return ok();
}

// Runs what was waiting when it started; true while more is waiting, so that
// a closure that posts again does not starve the loop's other work.
bool GtkApp::drain_posts() {
  run_waiting(post_mutex_, posts_);
  std::lock_guard lock(post_mutex_);
  if (posts_.empty()) {
    drain_scheduled_ = false;
    return false;
  }
  return true;
}

Status GtkApp::request_exit(int code) {
  return post([this, code] {
    exit_code_ = code;
    if (on_run_) on_run_(*this, RunEvent::ExitRequested);
    gtk_main_quit();
  });
}

// ---------------------------------------------------------------- services

Result<std::filesystem::path> GtkApp::directory(Directory which) {
  switch (which) {
    case Directory::Config:
      return std::filesystem::path(g_get_user_config_dir()) / config_.identifier;
    case Directory::Data:
      return std::filesystem::path(g_get_user_data_dir()) / config_.identifier;
    case Directory::Cache:
      return std::filesystem::path(g_get_user_cache_dir()) / config_.identifier;
    case Directory::Temp:
      return std::filesystem::path(g_get_tmp_dir());
    case Directory::Home:
      return std::filesystem::path(g_get_home_dir());
    case Directory::Desktop:
      return special_dir(G_USER_DIRECTORY_DESKTOP, "Desktop");
    case Directory::Documents:
      return special_dir(G_USER_DIRECTORY_DOCUMENTS, "Documents");
    case Directory::Downloads:
      return special_dir(G_USER_DIRECTORY_DOWNLOAD, "Downloads");
  }
  return fail("unknown path");
}

Status GtkApp::open_url(const std::string& url) {
  GError* error = nullptr;
  GAppLaunchContext* context = user_launch_context();
  bool launched = g_app_info_launch_default_for_uri(url.c_str(), context, &error);
  g_object_unref(context);
  if (!launched) {
    std::string text = error ? error->message : "cannot open " + url;
    if (error) g_error_free(error);
    return fail(text);
  }
  return ok();
}

Status GtkApp::open_path(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  gchar* uri = g_file_get_uri(file);
  g_object_unref(file);
  std::string text = uri;
  g_free(uri);
  return open_url(text);
}

Result<std::optional<std::filesystem::path>> GtkApp::pick_folder(std::shared_ptr<Window> parent,
                                                                 std::optional<std::filesystem::path> start,
                                                                 std::optional<std::string> title) {
  using Answer = Result<std::optional<std::filesystem::path>>;
  if (is_main_thread()) return fail("the folder dialog waits for the user: call it off the main thread");
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  std::string parent_label = parent ? parent->label() : std::string();
  auto posted = post([this, promise, parent_label, start, title] {
    GtkWindow* owner = nullptr;
    if (auto w = gtk_window(parent_label); w && w->alive()) owner = GTK_WINDOW(w->widget());
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.value_or("Select folder").c_str(), owner,
                                                    GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, "_Select", GTK_RESPONSE_ACCEPT, nullptr);
    if (start) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start->c_str());
    auto* holder = new std::shared_ptr<std::promise<Answer>>(promise);
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
          auto& promise = *static_cast<std::shared_ptr<std::promise<Answer>>*>(p);
          std::optional<std::filesystem::path> chosen;
          if (response == GTK_RESPONSE_ACCEPT) {
            if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(d))) {
              chosen = name;
              g_free(name);
            }
          }
          promise->set_value(chosen);
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        holder, +[](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<std::promise<Answer>>*>(p); },
        GConnectFlags(0));
    gtk_widget_show(dialog);
  });
  if (!posted) return fail(posted.error());
  try {
    return future.get();
  } catch (const std::future_error&) {
    return fail("the event loop is gone");
  }
}

Status GtkApp::set_clipboard_files(const std::vector<std::filesystem::path>& paths, ClipboardFiles mode) {
  return on_main<Status>([paths, cut = mode == ClipboardFiles::Cut] { return gtk::set_clipboard_files(paths, cut); });
}

Status GtkApp::set_clipboard_text(const std::string& text) {
  return on_main<Status>([text] { return gtk::set_clipboard_text(text); });
}

Status GtkApp::show_items_in_file_manager(const std::vector<std::filesystem::path>& paths) {
  // Without a session bus GLib would try to launch one for the display,
  // which outlives us: only a bus that is already there is asked.
  const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  const char* runtime = g_getenv("XDG_RUNTIME_DIR");
  bool bus_socket = runtime && g_file_test((std::string(runtime) + "/bus").c_str(), G_FILE_TEST_EXISTS);
  if ((address == nullptr || *address == 0) && !bus_socket) return fail("no session bus");
  // GDBus is safe off the main thread; the caller is a blocking worker.
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string text = error ? error->message : "no session bus";
    if (error) g_error_free(error);
    return fail(text);
  }
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  for (const auto& p : paths) g_variant_builder_add(&uris, "s", gtk::file_uri(p).c_str());
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (reply == nullptr) {
    std::string text = error ? error->message : "ShowItems failed";
    if (error) g_error_free(error);
    return fail(text);
  }
  g_variant_unref(reply);
  return ok();
}

Status GtkApp::message(const std::string& title, const std::string& text) {
  return on_main<Status>([title, text] {
    GtkWidget* dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                               GTK_BUTTONS_OK, "%s", text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
    gtk_widget_show(dialog);
    return ok();
  });
}

}  // namespace tarnel::shell::gtk

namespace tarnel::shell {

Result<std::unique_ptr<DesktopShell>> build_desktop_shell(ShellConfig config, ShellHooks hooks) {
  auto app = std::make_unique<gtk::GtkApp>(std::move(config), std::move(hooks));
  if (auto st = app->build(); !st) return fail(st.error());
  return std::unique_ptr<DesktopShell>(std::move(app));
}

}  // namespace tarnel::shell
