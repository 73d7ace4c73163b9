#include "shell/gtk/gtk_window.h"

#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>
#include <wayland-client.h>
// Xlib names a type Status; ours is the result type.
#undef Status

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/page_answer.h"

namespace tarnel::shell::gtk {

namespace {

constexpr const char* kGone = "window not found";
// How long the view stays a pixel shorter while its surface is made anew.
constexpr std::chrono::milliseconds kSurfaceRenewal{60};
// How long a shown window's page waits for the view's first draw.
constexpr std::chrono::milliseconds kFirstDrawWait{250};

// The world the message handler lives in, and the scripts that carry the
// top frame's posts into it: the page keeps calling
// window.webkit.messageHandlers.tarnel.postMessage(text).
// A reply comes back as the value of the handler's post and is carried to
// the page's receiver through a DOM event the other way.
constexpr const char* kBridgeWorld = "tarnel-bridge";
constexpr const char* kPagePoster = R"js((() => {
  const post = (text) => {
    document.dispatchEvent(new CustomEvent("tarnel-bridge-post", { detail: String(text) }));
  };
  document.addEventListener("tarnel-bridge-reply", (event) => {
    const bridge = window.__TARNEL_BRIDGE__;
    if (bridge && typeof event.detail === "string") bridge.receive(event.detail);
  }, true);
  const tarnel = Object.freeze({ postMessage: post });
  Object.defineProperty(window, "webkit", {
    value: Object.freeze({ messageHandlers: Object.freeze({ tarnel }) }),
  });
})();)js";
constexpr const char* kBridgeCarrier = R"js((() => {
  const handler = window.webkit.messageHandlers.tarnel;
  const reply = (text) => {
    if (typeof text === "string") document.dispatchEvent(new CustomEvent("tarnel-bridge-reply", { detail: text }));
  };
  document.addEventListener("tarnel-bridge-post", (event) => {
    if (typeof event.detail === "string") handler.postMessage(event.detail).then(reply, () => {});
  }, true);
})();)js";

bool on_our_origin(std::string_view uri) {
  std::string origin(kPageOrigin);
  return uri == origin || uri.starts_with(origin + "/");
}

cairo_region_t* region_from(const std::vector<PhysicalRect>& rects, int scale) {
  cairo_region_t* region = cairo_region_create();
  for (const auto& r : rects) {
    cairo_rectangle_int_t c{r.position.x / scale, r.position.y / scale,
                            static_cast<int>((r.size.width + scale - 1) / scale),
                            static_cast<int>((r.size.height + scale - 1) / scale)};
    cairo_region_union_rectangle(region, &c);
  }
  return region;
}

int round_i(double v) { return static_cast<int>(std::lround(v)); }

// The tarnel's X window is cut to its shape's box through XWayland on a
// session without the layer shell; TARNEL_TEST_XWAYLAND_CROP (not "" or
// "0") does it on any X display, for tests that need a screenshot.
bool crops_window(SessionBackend session, SurfaceRole role) {
  if (role != SurfaceRole::TopBar) return false;
  if (session == SessionBackend::XWayland) return true;
  const char* forced = std::getenv("TARNEL_TEST_XWAYLAND_CROP");
  return session == SessionBackend::X11 && forced && *forced && std::string_view(forced) != "0";
}

std::vector<PhysicalRect> moved_by(std::vector<PhysicalRect> rects, int dx, int dy) {
  for (auto& r : rects) r.position = {r.position.x + dx, r.position.y + dy};
  return rects;
}

std::vector<std::string> uri_list_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (!uris) return paths;
  for (gchar** u = uris; *u; ++u) {
    gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
    if (path) {
      paths.emplace_back(path);
      g_free(path);
    }
  }
  g_strfreev(uris);
  return paths;
}

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_files(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
  return false;
}

}  // namespace

template <typename R, typename F>
R GtkShellWindow::on_main(F&& f) {
  auto self = shared_from_this();
  return app_.on_main<R>([self, fn = std::forward<F>(f)]() mutable -> R {
    if (!self->alive_) return R(std::unexpected(std::string(kGone)));
    return fn();
  });
}

GtkShellWindow::GtkShellWindow(GtkApp& app, WindowConfig config) : app_(app), config_(std::move(config)) {}

GtkShellWindow::~GtkShellWindow() = default;

int GtkShellWindow::scale() const { return window_ ? std::max(1, gtk_widget_get_scale_factor(window_)) : 1; }

Status GtkShellWindow::build() {
  const auto& c = config_;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // On a compositor that places windows by role, the tarnel and the ring are
  // layer surfaces: made so before the window is realized.
  if (app_.session() == SessionBackend::WaylandLayerShell && c.role != SurfaceRole::Window) {
    layer_ = c.role == SurfaceRole::TopBar ? wayland::LayerPlace::TopCentre : wayland::LayerPlace::Margins;
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    wayland::make_layer_surface(GTK_WINDOW(window_), *layer_, monitor);
  }
  gtk_window_set_title(GTK_WINDOW(window_), c.title.c_str());
  // A window the user may not resize takes its size from the view's size
  // request; a default size would only act as its minimum.
  if (c.resizable) gtk_window_set_default_size(GTK_WINDOW(window_), round_i(c.width), round_i(c.height));
  gtk_window_set_resizable(GTK_WINDOW(window_), c.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), c.decorations);
  gtk_window_set_keep_above(GTK_WINDOW(window_), c.always_on_top);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), c.skip_taskbar);
  gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), c.skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), c.focusable);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), c.focusable && c.focus);
  above_ = c.always_on_top;
  skip_taskbar_ = c.skip_taskbar;
  background_ = c.background_color;
  theme_ = c.theme;
  if (crops_window(app_.session(), c.role)) crop_.emplace();
  if (c.position && layer_ == wayland::LayerPlace::Margins)
    wayland::set_layer_offset(GTK_WINDOW(window_), round_i(c.position->x), round_i(c.position->y));
  else if (c.position && crop_)
    move_logical(round_i(c.position->x), round_i(c.position->y));
  else if (c.position && !layer_)
    gtk_window_move(GTK_WINDOW(window_), round_i(c.position->x), round_i(c.position->y));
  else if (c.center)
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  if (c.min_size || c.max_size) {
    GdkGeometry hints{};
    int mask = 0;
    if (c.min_size) {
      hints.min_width = round_i(c.min_size->width);
      hints.min_height = round_i(c.min_size->height);
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (c.max_size) {
      hints.max_width = round_i(c.max_size->width);
      hints.max_height = round_i(c.max_size->height);
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &hints, GdkWindowHints(mask));
  }
  if (c.transparent) {
    GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window_));
    if (visual) gtk_widget_set_visual(window_, visual);
  }
  gtk_widget_set_app_paintable(window_, TRUE);
  if (const auto& icon = app_.config().default_window_icon) {
    if (GdkPixbuf* pixbuf = pixbuf_from(*icon)) {
      gtk_window_set_icon(GTK_WINDOW(window_), pixbuf);
      g_object_unref(pixbuf);
    }
  }

  // One content manager per view: a script message does not name its sender.
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::string label_script =
      "window.__TARNEL_LABEL__ = " + nlohmann::json(c.label).dump() + ";";
  WebKitUserScript* script = webkit_user_script_new(label_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Only our own top-level page may call. The message handler lives in a
  // script world of its own, which no page script reaches; only the top
  // frame gets the two short scripts that carry its posts there through a
  // DOM event. A frame (sandboxed or not) has no handler at all, and one of
  // another origin cannot reach our document.
  WebKitUserScript* poster = webkit_user_script_new(kPagePoster, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, poster);
  webkit_user_script_unref(poster);
  WebKitUserScript* carrier =
      webkit_user_script_new_for_world(kBridgeCarrier, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, carrier);
  webkit_user_script_unref(carrier);
  g_signal_connect(content, "script-message-with-reply-received::tarnel", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "tarnel", kBridgeWorld);

  WebKitWebsitePolicies* policies =
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr);
  // Every window's page shares one web process: our own pages from one
  // origin, which would otherwise each cost a process of their own (tens of
  // MiB). A related view lends its process and context; the content manager,
  // settings and policies stay this view's own.
  WebKitWebView* related = app_.any_web_view();
  view_ = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                                 content, "website-policies", policies, nullptr))
                  : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(),
                                                 "user-content-manager", content, "website-policies", policies,
                                                 nullptr));
  g_object_unref(policies);
  g_object_unref(content);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, std::getenv("TARNEL_DEVTOOLS") != nullptr);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, std::getenv("TARNEL_CONSOLE") != nullptr);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);

  GdkRGBA bg{1, 1, 1, 1};
  if (background_)
    bg = {background_->r / 255.0, background_->g / 255.0, background_->b / 255.0, background_->a / 255.0};
  else if (c.transparent)
    bg = {0, 0, 0, 0};
  webkit_web_view_set_background_color(view_, &bg);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission), this);
  if (c.drag_drop_enabled) {
    g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
    g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
    g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
    g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data), this);
  }

  g_signal_connect(window_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_changed), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_place_event), this);
  g_signal_connect(window_, "unmap-event", G_CALLBACK(on_place_event), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_place_event), this);
  // The frame's extents arrive as a property of the window.
  g_signal_connect(window_, "property-notify-event", G_CALLBACK(on_place_event), this);
  gtk_widget_add_events(window_, GDK_PROPERTY_CHANGE_MASK | GDK_STRUCTURE_MASK);
  g_signal_connect(window_, "show", G_CALLBACK(on_visibility), this);
  if (app_.on_wayland()) {
    // GDK tells a Wayland client of the pointer only over its own surfaces.
    for (const char* signal : {"motion-notify-event", "enter-notify-event", "leave-notify-event",
                               "button-press-event", "button-release-event"})
      g_signal_connect(view_, signal, G_CALLBACK(on_pointer_event), this);
    gtk_widget_add_events(GTK_WIDGET(view_), GDK_POINTER_MOTION_MASK | GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK |
                                                 GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  }
  g_signal_connect(window_, "hide", G_CALLBACK(on_visibility), this);

  if (crop_) {
    // A layout gives the view the size it asks for wherever it stands, also
    // reaching past the window's edges, and asks the window for none itself.
    crop_layout_ = gtk_layout_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(window_), crop_layout_);
    gtk_layout_put(GTK_LAYOUT(crop_layout_), GTK_WIDGET(view_), 0, 0);
    gtk_widget_show(crop_layout_);
    resize_logical(round_i(c.width), round_i(c.height));
  } else {
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  }
  if (!c.resizable) gtk_widget_set_size_request(GTK_WIDGET(view_), round_i(c.width), round_i(c.height));
  gtk_widget_show(GTK_WIDGET(view_));
  for (const char* signal : {"realize", "map", "style-updated"})
    g_signal_connect_after(window_, signal, G_CALLBACK(on_theme_reset), this);
  gtk_widget_realize(window_);
  // Cut to nothing before it is first shown: an uncut window would show its
  // clear parts black until the page's first report.
  const bool cut_to_nothing =
      c.shaped && c.transparent && !gdk_screen_is_composited(gtk_widget_get_screen(window_));
  if (cut_to_nothing) {
    input_region_.emplace();
    apply_shapes();
  }
  apply_theme();
  scale_ = scale();
  if (c.transparent && webkit_draws_without_compositing(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")))
    sweep_.emplace();
  alive_ = true;

  if (c.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  if (c.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
  if (c.visible) {
    gtk_widget_show(window_);
    if (c.focus && c.focusable) gtk_window_present(GTK_WINDOW(window_));
  }
  // A shown window's page loads once its view has drawn for the first time
  // (or kFirstDrawWait after, should it not draw): without compositing, a
  // draw of a view whose page has started to load waits for pixels the web
  // process sends only after this thread has served it the document
  // (docs/engine-notes.md, "A shown window loads after its first draw").
  // A window cut to nothing is not drawn: its page loads at once.
  if (c.visible && !cut_to_nothing) {
    g_signal_connect_after(view_, "draw", G_CALLBACK(on_first_draw), this);
    load_source_ = later(kFirstDrawWait, [](GtkShellWindow& w) {
      w.load_source_ = 0;
      std::fprintf(stderr, "window %s: not drawn within %lld ms of showing; its page loads now\n",
                   w.config_.label.c_str(), static_cast<long long>(kFirstDrawWait.count()));
      w.load_page();
    });
  } else {
    load_page();
  }
  return ok();
}

void GtkShellWindow::load_page() {
  if (page_requested_ || !alive_) return;
  page_requested_ = true;
  if (load_source_ != 0) g_source_remove(load_source_);
  load_source_ = 0;
  g_signal_handlers_disconnect_by_func(view_, reinterpret_cast<gpointer>(on_first_draw), this);
  std::string url = config_.url;
  while (url.starts_with("/")) url.erase(0, 1);
  webkit_web_view_load_uri(view_, (std::string(kPageOrigin) + "/" + url).c_str());
}

void GtkShellWindow::load_page_after(std::chrono::milliseconds delay) {
  if (load_source_ != 0) g_source_remove(load_source_);
  load_source_ = later(delay, [](GtkShellWindow& w) {
    w.load_source_ = 0;
    w.load_page();
  });
}

guint GtkShellWindow::later(std::chrono::milliseconds delay, void (*step)(GtkShellWindow&)) {
  struct Later {
    std::weak_ptr<GtkShellWindow> window;
    void (*step)(GtkShellWindow&);
  };
  auto run = +[](gpointer p) -> gboolean {
    auto* l = static_cast<Later*>(p);
    if (auto w = l->window.lock()) l->step(*w);
    return G_SOURCE_REMOVE;
  };
  auto drop = +[](gpointer p) { delete static_cast<Later*>(p); };
  auto* l = new Later{weak_from_this(), step};
  return delay.count() == 0 ? g_idle_add_full(G_PRIORITY_HIGH_IDLE, run, l, drop)
                            : g_timeout_add_full(G_PRIORITY_DEFAULT, guint(delay.count()), run, l, drop);
}

gboolean GtkShellWindow::on_first_draw(GtkWidget*, cairo_t*, gpointer data) {
  // Not from inside the draw: once it has ended.
  static_cast<GtkShellWindow*>(data)->load_page_after(std::chrono::milliseconds(0));
  return FALSE;
}

void GtkShellWindow::resize_logical(int width, int height) {
  width = std::max(1, width);
  height = std::max(1, height);
  if (crop_) {
    // The view keeps the full size; the X window follows the box.
    gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
    crop_next(crop_->resize(width, height));
    return;
  }
  // A window the user may not resize takes its size from its child.
  if (!config_.resizable) gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
  gtk_window_resize(GTK_WINDOW(window_), width, height);
}

// A layer surface at the top centre has no place of its own to move to; one
// moved by its margins goes onto the monitor that holds the point.
void GtkShellWindow::move_logical(int x, int y) {
  if (crop_) {
    crop_->move(x, y);
    crop_placed_ = true;
    apply_crop();
  } else if (!layer_) {
    gtk_window_move(GTK_WINDOW(window_), x, y);
  } else if (*layer_ == wayland::LayerPlace::Margins) {
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gtk_widget_get_display(window_), x, y);
    GdkRectangle m{0, 0, 0, 0};
    if (monitor) {
      wayland::set_layer_monitor(GTK_WINDOW(window_), monitor);
      gdk_monitor_get_geometry(monitor, &m);
    }
    wayland::set_layer_offset(GTK_WINDOW(window_), x - m.x, y - m.y);
  }
  forget_place();
}

GdkMonitor* GtkShellWindow::layer_gdk_monitor() const {
  if (GdkMonitor* set = wayland::layer_monitor(GTK_WINDOW(window_))) return set;
  GdkDisplay* display = gtk_widget_get_display(window_);
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

Status GtkShellWindow::set_size(LogicalSize size) {
  return on_main<Status>([this, size] {
    resize_logical(round_i(size.width), round_i(size.height));
    forget_place();
    return ok();
  });
}

Status GtkShellWindow::set_size_physical(PhysicalSize size) {
  return on_main<Status>([this, size] {
    int s = scale();
    resize_logical(round_i(double(size.width) / s), round_i(double(size.height) / s));
    forget_place();
    return ok();
  });
}

Status GtkShellWindow::set_position(LogicalPosition pos) {
  return on_main<Status>([this, pos] {
    move_logical(round_i(pos.x), round_i(pos.y));
    return ok();
  });
}

Status GtkShellWindow::set_position_physical(PhysicalPosition pos) {
  return on_main<Status>([this, pos] {
    int s = scale();
    move_logical(round_i(double(pos.x) / s), round_i(double(pos.y) / s));
    return ok();
  });
}

Result<GtkShellWindow::Place> GtkShellWindow::read_place() {
  int s = scale();
  Place place;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (layer_) {
    // The compositor places a layer surface by its anchors and tells the
    // client nothing of it: the place follows from them, and from the size
    // asked for (the compositor centres the surface by the size it is about
    // to get, not by the one the last configure told).
    int w = 0, h = 0;
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    int asked_w = -1, asked_h = -1;
    gtk_widget_get_size_request(GTK_WIDGET(view_), &asked_w, &asked_h);
    if (!config_.resizable && asked_w > 0 && asked_h > 0) {
      w = asked_w;
      h = asked_h;
    }
    GdkRectangle m{0, 0, 0, 0};
    if (GdkMonitor* monitor = layer_gdk_monitor()) gdk_monitor_get_geometry(monitor, &m);
    int x = m.x + (m.width - w) / 2, y = m.y;
    if (*layer_ == wayland::LayerPlace::Margins) {
      auto [left, top] = wayland::layer_offset(GTK_WINDOW(window_));
      x = m.x + left;
      y = m.y + top;
    }
    place.outer_position = {x * s, y * s};
    place.outer_size = {uint32_t(w * s), uint32_t(h * s)};
  } else if (crop_) {
    // The full window's place, read back from the box the display shows.
    auto [x, y] = gtk_widget_get_mapped(window_) ? crop_->origin_of(shown_rect()) : crop_->window_origin();
    place.outer_position = {x * s, y * s};
    place.outer_size = {uint32_t(crop_->full_width() * s), uint32_t(crop_->full_height() * s)};
  } else if (gdk && gtk_widget_get_mapped(window_)) {
    GdkRectangle r;
    gdk_window_get_frame_extents(gdk, &r);
    place.outer_position = {r.x * s, r.y * s};
    place.outer_size = {uint32_t(r.width * s), uint32_t(r.height * s)};
  } else {
    int x = 0, y = 0, w = 0, h = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    place.outer_position = {x * s, y * s};
    place.outer_size = {uint32_t(w * s), uint32_t(h * s)};
  }
  std::lock_guard lock(place_mutex_);
  place_ = place;
  return place;
}

void GtkShellWindow::forget_place() {
  std::lock_guard lock(place_mutex_);
  place_.reset();
}

template <typename T>
Result<T> GtkShellWindow::place_field(T Place::*field) {
  if (!alive_) return fail(kGone);
  {
    std::lock_guard lock(place_mutex_);
    if (place_) return (*place_).*field;
  }
  return on_main<Result<T>>([this, field]() -> Result<T> {
    auto place = read_place();
    if (!place) return fail(place.error());
    return (*place).*field;
  });
}

Result<PhysicalPosition> GtkShellWindow::outer_position() { return place_field(&Place::outer_position); }

Result<PhysicalSize> GtkShellWindow::outer_size() { return place_field(&Place::outer_size); }

Result<PhysicalSize> GtkShellWindow::inner_size() {
  return on_main<Result<PhysicalSize>>([this]() -> Result<PhysicalSize> {
    int s = scale();
    int w = 0, h = 0;
    if (crop_) {
      w = crop_->full_width();
      h = crop_->full_height();
    } else {
      gtk_window_get_size(GTK_WINDOW(window_), &w, &h);
    }
    return PhysicalSize{uint32_t(w * s), uint32_t(h * s)};
  });
}

Result<double> GtkShellWindow::scale_factor() {
  if (!alive_) return fail(kGone);
  return double(scale_.load());
}

Result<bool> GtkShellWindow::is_visible() {
  if (!alive_) return fail(kGone);
  return visible_.load();
}

Result<bool> GtkShellWindow::is_minimized() {
  return on_main<Result<bool>>([this]() -> Result<bool> {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
  });
}

Result<std::optional<Monitor>> GtkShellWindow::current_monitor() {
  if (!alive_) return fail(kGone);
  {
    std::lock_guard lock(place_mutex_);
    if (place_ && place_->monitor) return *place_->monitor;
  }
  return on_main<Result<std::optional<Monitor>>>([this] { return read_monitor(); });
}

Result<std::optional<Monitor>> GtkShellWindow::read_monitor() {
  bool placed;
  {
    std::lock_guard lock(place_mutex_);
    placed = place_.has_value();
  }
  if (!placed)
    if (auto place = read_place(); !place) return fail(place.error());
  std::optional<Monitor> found;
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (gdk) {
    GdkDisplay* display = gdk_window_get_display(gdk);
    GdkMonitor* monitor = layer_ ? layer_gdk_monitor() : gdk_display_get_monitor_at_window(display, gdk);
    if (monitor) {
      auto all = app_.monitors();
      if (!all) return fail(all.error());
      for (int i = 0; i < gdk_display_get_n_monitors(display); ++i)
        if (gdk_display_get_monitor(display, i) == monitor && size_t(i) < all->size()) found = (*all)[size_t(i)];
    }
  }
  std::lock_guard lock(place_mutex_);
  if (place_) place_->monitor = found;
  return found;
}

Status GtkShellWindow::show() {
  return on_main<Status>([this] {
    gtk_widget_show(window_);
    return ok();
  });
}

Status GtkShellWindow::hide() {
  return on_main<Status>([this] {
    gtk_widget_hide(window_);
    return ok();
  });
}

Status GtkShellWindow::set_focus() {
  return on_main<Status>([this] {
    // A layer surface takes the keyboard only when asked: at once here, and
    // from its focus-in on until the user clicks elsewhere (on_focus; a
    // compositor may keep it there all the same) or the page gives it back
    // (release_focus).
    if (layer_ == wayland::LayerPlace::TopCentre)
      wayland::set_layer_keyboard(GTK_WINDOW(window_), wayland::LayerKeyboard::TakeNow);
    gtk_window_present(GTK_WINDOW(window_));
    return ok();
  });
}

Status GtkShellWindow::release_focus() {
  return on_main<Status>([this] {
    if (layer_ == wayland::LayerPlace::TopCentre)
      wayland::set_layer_keyboard(GTK_WINDOW(window_), wayland::LayerKeyboard::Off);
    return ok();
  });
}

Status GtkShellWindow::unminimize() {
  return on_main<Status>([this] {
    gtk_window_deiconify(GTK_WINDOW(window_));
    return ok();
  });
}

Status GtkShellWindow::set_always_on_top(bool on) {
  return on_main<Status>([this, on] {
    above_ = on;
    gtk_window_set_keep_above(GTK_WINDOW(window_), on);
    return ok();
  });
}

Status GtkShellWindow::set_skip_taskbar(bool skip) {
  return on_main<Status>([this, skip] {
    skip_taskbar_ = skip;
    gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), skip);
    gtk_window_set_skip_pager_hint(GTK_WINDOW(window_), skip);
    return ok();
  });
}

std::optional<std::vector<CropRect>> GtkShellWindow::crop_shape() const {
  if (!input_region_) {
    if (ignore_cursor_) return std::vector<CropRect>{};
    return std::nullopt;
  }
  auto rects = *input_region_;
  if (input_extra_ && !ignore_cursor_) rects.push_back(*input_extra_);
  int s = scale();
  // The page's rectangles, bounded so that sums of them stay in an int.
  auto bounded = [](double v) { return int(std::clamp(v, -double(1 << 29), double(1 << 29))); };
  std::vector<CropRect> out;
  for (const auto& r : rects) {
    // Outward, as the input shape rounds it.
    int left = bounded(std::floor(double(r.position.x) / s)), top = bounded(std::floor(double(r.position.y) / s));
    int right = bounded(std::ceil(double(int64_t(r.position.x) + r.size.width) / s));
    int bottom = bounded(std::ceil(double(int64_t(r.position.y) + r.size.height) / s));
    out.push_back({left, top, right - left, bottom - top});
  }
  return out;
}

bool GtkShellWindow::crop_next(bool changed) {
  if (changed) apply_crop();
  if (crop_source_ != 0) g_source_remove(crop_source_);
  crop_source_ = 0;
  if (!crop_->settled())
    crop_source_ = later(WindowCrop::kSettle, [](GtkShellWindow& w) {
      w.crop_source_ = 0;
      if (w.alive() && w.crop_->settle()) w.apply_crop();
    });
  return changed;
}

void GtkShellWindow::apply_crop() {
  if (!crop_layout_) return;  // built later, with the size
  const CropRect box = crop_->box();
  gtk_layout_move(GTK_LAYOUT(crop_layout_), GTK_WIDGET(view_), -box.x, -box.y);
  gtk_widget_set_size_request(crop_layout_, box.width, box.height);
  gtk_window_resize(GTK_WINDOW(window_), box.width, box.height);
  // Until the full window's place is known the window manager places the
  // box, and the place follows from where it put it.
  if (crop_placed_) {
    CropRect r = crop_->window_rect();
    gtk_window_move(GTK_WINDOW(window_), r.x, r.y);
    crop_->asked();
  }
  apply_x_shapes();
  if (blur_) blur_->set(blur_on_window());
  forget_place();
}

CropRect GtkShellWindow::shown_rect() const {
  GdkWindow* gdk = gtk_widget_get_window(window_);
  if (!gdk) return {};
  GdkRectangle r;
  gdk_window_get_frame_extents(gdk, &r);
  return {r.x, r.y, r.width, r.height};
}

std::optional<std::vector<PhysicalRect>> GtkShellWindow::blur_on_window() const {
  if (!blur_rects_ || !crop_) return blur_rects_;
  int s = scale();
  return moved_by(*blur_rects_, -crop_->box().x * s, -crop_->box().y * s);
}

void GtkShellWindow::apply_shapes() {
  // A shape that reaches past the box grows the X window, which sets the
  // shapes anew for it.
  if (crop_ && crop_next(crop_->shape(crop_shape()))) return;
  apply_x_shapes();
}

void GtkShellWindow::apply_x_shapes() {
  int s = scale();
  // The shapes are relative to the X window, which is the box under a crop:
  // the one the display shows now, not the one asked for. A shape set at
  // once for a window that the window manager moves a moment later would
  // stand off its place until then, and a click there would miss it.
  int dx = 0, dy = 0;
  if (crop_) {
    CropRect shown = gtk_widget_get_mapped(window_) ? shown_rect() : crop_->window_rect();
    auto [x, y] = crop_->origin_of(shown);
    dx = x - shown.x;
    dy = y - shown.y;
  }
  // Input: the given region, with the extra rectangle while the cursor is
  // taken; without a region, nowhere while ignoring the cursor. The region
  // stays while ignoring: the server then sends a click on the shape to us
  // by itself, even when the thread that switches the ignore value has not
  // seen the pointer arrive (a program that warps it makes no input event
  // to wake that thread), and off the shape it passes clicks through
  // exactly as the ignore value would.
  if (input_region_) {
    auto rects = *input_region_;
    if (input_extra_ && !ignore_cursor_) rects.push_back(*input_extra_);
    cairo_region_t* region = region_from(rects, s);
    cairo_region_translate(region, dx, dy);
    gtk_widget_input_shape_combine_region(window_, region);
    cairo_region_destroy(region);
  } else if (ignore_cursor_) {
    cairo_region_t* empty = cairo_region_create();
    gtk_widget_input_shape_combine_region(window_, empty);
    cairo_region_destroy(empty);
  } else {
    gtk_widget_input_shape_combine_region(window_, nullptr);
  }
  // Without a compositing manager the clear parts would be black: cut the
  // window to the page's shape instead. The extra rectangle stays out of the
  // outline (and so, the outline bounding input too, takes no input then).
  bool composited = gdk_screen_is_composited(gtk_widget_get_screen(window_));
  if (config_.transparent && !composited && input_region_) {
    cairo_region_t* region = region_from(*input_region_, s);
    cairo_region_translate(region, dx, dy);
    gtk_widget_shape_combine_region(window_, region);
    cairo_region_destroy(region);
  } else {
    gtk_widget_shape_combine_region(window_, nullptr);
  }
}

Status GtkShellWindow::set_ignore_cursor_events(bool ignore) {
  return on_main<Status>([this, ignore] {
    if (ignore_cursor_ != ignore) {
      ignore_cursor_ = ignore;
      apply_shapes();
    }
    return ok();
  });
}

Status GtkShellWindow::set_input_region(const std::vector<PhysicalRect>& rects) {
  return on_main<Status>([this, rects] {
    if (input_region_ != rects) {
      input_region_ = rects;
      apply_shapes();
      if (sweep_) {
        sweep_->region(rects);
        schedule_sweep();
      }
    }
    return ok();
  });
}

void GtkShellWindow::schedule_sweep() {
  if (sweep_source_ != 0) g_source_remove(sweep_source_);
  sweep_source_ = later(PageSweep::kSettle, [](GtkShellWindow& w) {
    w.sweep_source_ = 0;
    if (w.alive() && w.sweep_->due()) w.renew_page_surface();
  });
}

// WebKit makes the surface anew for a view of another size: the view is
// one pixel shorter for a moment, then laid out again at its full size.
// The moment lets WebKit send the shorter size on before the full one comes
// back (it would keep a surface that has the size it is asked for).
void GtkShellWindow::renew_page_surface() {
  GtkWidget* view = GTK_WIDGET(view_);
  GtkAllocation full;
  gtk_widget_get_allocation(view, &full);
  if (full.height < 2) return;
  GtkAllocation shorter = full;
  shorter.height -= 1;
  gtk_widget_size_allocate(view, &shorter);
  later(kSurfaceRenewal, [](GtkShellWindow& w) {
    if (w.alive()) gtk_widget_queue_resize(GTK_WIDGET(w.view_));
  });
}

Status GtkShellWindow::set_input_extra(std::optional<PhysicalRect> rect) {
  return on_main<Status>([this, rect] {
    if (input_extra_ != rect) {
      input_extra_ = rect;
      apply_shapes();
    }
    return ok();
  });
}

Status GtkShellWindow::set_blur_behind(std::optional<std::vector<PhysicalRect>> rects) {
  return on_main<Status>([this, rects = std::move(rects)]() mutable {
    if (!blur_ && !kde_blur_ && !rects) return ok();
    // An X11 window asks through a property, a Wayland surface through the
    // compositor's blur protocol.
    if (app_.on_wayland()) {
      if (!kde_blur_) kde_blur_ = std::make_unique<wayland::KdeBlur>(window_);
      kde_blur_->set(std::move(rects));
      return ok();
    }
    if (!blur_) blur_ = std::make_unique<BlurBehind>(window_);
    blur_rects_ = std::move(rects);
    blur_->set(blur_on_window());
    return ok();
  });
}

Status GtkShellWindow::set_theme(std::optional<Theme> theme) {
  return on_main<Status>([this, theme] {
    theme_ = theme;
    apply_theme();
    return ok();
  });
}

void GtkShellWindow::apply_theme() {
  // The page draws its own colours; the theme reaches what the window
  // manager draws around the window (frame and title bar) as the variant it
  // reads from the window. None: the system's (GTK's own choice).
  GdkWindow* gdk = window_ ? gtk_widget_get_window(window_) : nullptr;
  if (!theme_ || !gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  gdk_x11_window_set_theme_variant(gdk, const_cast<char*>(*theme_ == Theme::Dark ? "dark" : "light"));
}

void GtkShellWindow::on_theme_reset(GtkWidget*, gpointer data) {
  // GTK writes the variant of its own settings when it realizes, maps or
  // restyles the window: ours goes back on after it.
  static_cast<GtkShellWindow*>(data)->apply_theme();
}

Status GtkShellWindow::set_background_color(std::optional<Rgba> color) {
  return on_main<Status>([this, color] {
    background_ = color;
    GdkRGBA bg{1, 1, 1, 1};
    if (color)
      bg = {color->r / 255.0, color->g / 255.0, color->b / 255.0, color->a / 255.0};
    else if (config_.transparent)
      bg = {0, 0, 0, 0};
    webkit_web_view_set_background_color(view_, &bg);
    gtk_widget_queue_draw(window_);
    return ok();
  });
}

Status GtkShellWindow::popup_menu(const Menu& menu) {
  return on_main<Status>([this, menu] {
    GtkWidget* widget = build_gtk_menu(app_, menu);
    gtk_menu_attach_to_widget(GTK_MENU(widget), window_, nullptr);
    // The menu frees itself once it is closed.
    g_signal_connect(widget, "deactivate",
                     G_CALLBACK(+[](GtkWidget* m, gpointer) {
                       g_idle_add(+[](gpointer w) -> gboolean {
                         gtk_widget_destroy(GTK_WIDGET(w));
                         return G_SOURCE_REMOVE;
                       }, m);
                     }),
                     nullptr);
    gtk_widget_show_all(widget);
    // A command has no triggering event to place the menu by: place it at
    // the cursor's position over this window.
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(window_)));
    GdkRectangle at{0, 0, 1, 1};
    if (gdk && pointer) gdk_window_get_device_position(gdk, pointer, &at.x, &at.y, nullptr);
    gtk_menu_popup_at_rect(GTK_MENU(widget), gdk, &at, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST, nullptr);
    return ok();
  });
}

Status GtkShellWindow::close() {
  return on_main<Status>([this] {
    gtk_window_close(GTK_WINDOW(window_));
    return ok();
  });
}

Result<WindowFacts> GtkShellWindow::facts() {
  return on_main<Result<WindowFacts>>([this]() -> Result<WindowFacts> {
    GtkWindow* w = GTK_WINDOW(window_);
    GdkWindow* gdk = gtk_widget_get_window(window_);
    GdkWindowState state = gdk ? gdk_window_get_state(gdk) : GdkWindowState(0);
    WindowFacts f;
    if (const char* title = gtk_window_get_title(w)) f.title = title;
    if (crop_) {
      if (auto place = read_place()) f.inner_position = place->outer_position;
    } else if (gdk) {
      int x = 0, y = 0, s = scale();
      gdk_window_get_origin(gdk, &x, &y);
      f.inner_position = {x * s, y * s};
    }
    f.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    f.maximized = state & GDK_WINDOW_STATE_MAXIMIZED;
    f.focused = gtk_window_is_active(w);
    f.decorated = gtk_window_get_decorated(w);
    f.resizable = gtk_window_get_resizable(w);
    // GTK has no flags of their own for these: a window that cannot be
    // resized cannot be maximized either.
    f.maximizable = f.resizable && config_.maximizable;
    f.minimizable = config_.minimizable;
    f.closable = gtk_window_get_deletable(w);
    f.enabled = gtk_widget_is_sensitive(window_);
    f.always_on_top = above_;
    f.theme = theme_;
    return f;
  });
}

Status GtkShellWindow::keep_strip_free(int32_t logical_height) {
  return on_main<Status>([this, logical_height]() -> Status {
    if (layer_ != wayland::LayerPlace::TopCentre) return fail("not supported by this shell");
    wayland::set_kept_strip(GTK_WINDOW(window_), std::max(0, logical_height));
    return ok();
  });
}

Status GtkShellWindow::toggle_maximize() {
  return on_main<Status>([this] {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    if (gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_MAXIMIZED))
      gtk_window_unmaximize(GTK_WINDOW(window_));
    else
      gtk_window_maximize(GTK_WINDOW(window_));
    return ok();
  });
}

Status GtkShellWindow::toggle_devtools() {
  return on_main<Status>([this]() -> Status {
    if (!webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view_)))
      return fail("the developer tools are turned off");
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    if (webkit_web_inspector_get_web_view(inspector))
      webkit_web_inspector_close(inspector);
    else
      webkit_web_inspector_show(inspector);
    return ok();
  });
}

Result<uint64_t> GtkShellWindow::native_handle() {
  return on_main<Result<uint64_t>>([this]() -> Result<uint64_t> {
    GdkWindow* gdk = gtk_widget_get_window(window_);
    // A Wayland surface's object id: unique among our surfaces while it lives.
    if (gdk && GDK_IS_WAYLAND_WINDOW(gdk))
      if (wl_surface* surface = gdk_wayland_window_get_wl_surface(gdk))
        return uint64_t(wl_proxy_get_id(reinterpret_cast<wl_proxy*>(surface)));
    if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return fail("the window has no X11 window");
    return uint64_t(gdk_x11_window_get_xid(gdk));
  });
}

void GtkShellWindow::evaluate(const std::string& script, std::function<void()> ran) {
  if (!alive_ || !view_) return;
  // A message the page could not take (a script that does not evaluate, a
  // receiver that threw) is lost to the page: it must at least be seen here.
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), gssize(script.size()), nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void()>> ran(static_cast<std::function<void()>*>(data));
        GError* error = nullptr;
        if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error))
          g_object_unref(value);
        if (!error) return;
        std::fprintf(stderr, "page script failed: %s\n", error->message);
        g_error_free(error);
      },
      new std::function<void()>(std::move(ran)));
}

bool GtkShellWindow::page_is_local() const {
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  return uri && on_our_origin(uri);
}

// ---------------------------------------------------------------- signals

gboolean GtkShellWindow::on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  if (self->background_) {
    const auto& c = *self->background_;
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0);
  } else if (self->config_.transparent) {
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
  } else {
    cairo_set_source_rgba(cr, 1, 1, 1, 1);
  }
  cairo_paint(cr);
  cairo_restore(cr);
  (void)widget;
  return FALSE;
}

gboolean GtkShellWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  auto keep = self->shared_from_this();
  bool prevented = false;
  WindowEvent event;
  event.kind = WindowEvent::Kind::CloseRequested;
  event.prevent_close = [&prevented] { prevented = true; };
  self->app_.window_event(*self, event);
  return prevented ? TRUE : FALSE;
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  auto keep = self->shared_from_this();
  self->alive_ = false;
  if (self->sweep_source_ != 0) g_source_remove(self->sweep_source_);
  self->sweep_source_ = 0;
  if (self->load_source_ != 0) g_source_remove(self->load_source_);
  self->load_source_ = 0;
  if (self->crop_source_ != 0) g_source_remove(self->crop_source_);
  self->crop_source_ = 0;
  self->blur_.reset();
  self->kde_blur_.reset();
  self->view_ = nullptr;
  self->window_ = nullptr;
  self->app_.window_destroyed(*self);
}

gboolean GtkShellWindow::on_focus(GtkWidget*, GdkEventFocus* focus, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (self->layer_ == wayland::LayerPlace::TopCentre)
    wayland::set_layer_keyboard(GTK_WINDOW(self->window_),
                                focus->in ? wayland::LayerKeyboard::OnClick : wayland::LayerKeyboard::Off);
  WindowEvent event;
  event.kind = WindowEvent::Kind::Focused;
  event.focused = focus->in != 0;
  self->app_.window_event(*self, event);
  return FALSE;
}

gboolean GtkShellWindow::on_pointer_event(GtkWidget*, GdkEvent* event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  GdkEventType type = gdk_event_get_event_type(event);
  std::optional<bool> left;
  GdkModifierType state{};
  if (gdk_event_get_state(event, &state)) left = (state & GDK_BUTTON1_MASK) != 0;
  guint button = 0;
  if (gdk_event_get_button(event, &button) && button == GDK_BUTTON_PRIMARY)
    left = type == GDK_BUTTON_PRESS;  // the state is the one before the event
  std::optional<PhysicalPosition> at;
  bool gone = type == GDK_LEAVE_NOTIFY && event->crossing.detail != GDK_NOTIFY_INFERIOR;
  double x = 0, y = 0;
  if (!gone && gdk_event_get_coords(event, &x, &y)) {
    auto origin = self->place_field(&Place::outer_position);
    int s = self->scale();
    if (origin) at = PhysicalPosition{origin->x + round_i(x * s), origin->y + round_i(y * s)};
  }
  self->app_.surface_pointer(at, left);
  return FALSE;
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEventConfigure* configure, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->forget_place();
  GdkRectangle now{configure->x, configure->y, configure->width, configure->height};
  if (self->crop_) {
    // Until the window is moved, the place the window manager chose is the
    // full window's; later ones it chose itself are the keeper's to judge.
    // The events tell of the full window, not of its box.
    CropRect shown{now.x, now.y, now.width, now.height};
    if (!self->crop_placed_) self->crop_->placed_by_display(shown);
    self->crop_placed_ = true;
    auto [x, y] = self->crop_->origin_of(shown);
    now = {x, y, self->crop_->full_width(), self->crop_->full_height()};
    // The shapes follow the X window to where the display put it.
    self->apply_x_shapes();
  }
  bool moved = now.x != self->last_configure_.x || now.y != self->last_configure_.y;
  bool resized = now.width != self->last_configure_.width || now.height != self->last_configure_.height;
  self->last_configure_ = now;
  if (moved) {
    WindowEvent event;
    event.kind = WindowEvent::Kind::Moved;
    self->app_.window_event(*self, event);
  }
  if (resized) {
    WindowEvent event;
    event.kind = WindowEvent::Kind::Resized;
    self->app_.window_event(*self, event);
  }
  return FALSE;
}

gboolean GtkShellWindow::on_place_event(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkShellWindow*>(data)->forget_place();
  return FALSE;
}

void GtkShellWindow::on_visibility(GtkWidget* widget, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->visible_ = gtk_widget_get_visible(widget);
  self->forget_place();
}

void GtkShellWindow::on_scale_changed(GObject*, GParamSpec*, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  self->scale_ = self->scale();
  self->forget_place();
  WindowEvent event;
  event.kind = WindowEvent::Kind::ScaleFactorChanged;
  self->app_.window_event(*self, event);
}

gboolean GtkShellWindow::on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                           gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!jsc_value_is_string(value)) {
    webkit_script_message_reply_return_error_message(reply, "page call is not text");
    return TRUE;
  }
  gchar* text = jsc_value_to_string(value);
  std::string message = text ? text : "";
  g_free(text);
  self->app_.handle_page_message(*self, message, std::make_shared<PageAnswer>(reply, value, self->view_));
  return TRUE;
}

gboolean GtkShellWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view u = uri ? uri : "";
  // Pages stay on our origin; nothing opens a new window.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (on_our_origin(u) || u == "about:blank" || u == "about:srcdoc"))
    webkit_policy_decision_use(decision);
  else
    webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkShellWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (event == WEBKIT_LOAD_COMMITTED) {
    // A new page: its listeners start afresh. An earlier page's calls are
    // answered to that page's document, which is gone.
    self->subscriptions_.clear();
    self->page_ended_ = false;
  }
}

void GtkShellWindow::on_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  auto* self = static_cast<GtkShellWindow*>(data);
  self->page_ended_ = true;
  if (!self->config_.reload_on_crash) {
    std::fprintf(stderr, "web process of window %s ended (%d)\n", self->config_.label.c_str(), int(reason));
    return;
  }
  std::fprintf(stderr, "web process of a window ended (%d); reloading the page\n", int(reason));
  webkit_web_view_reload(view);
}

gboolean GtkShellWindow::on_permission(WebKitWebView*, WebKitPermissionRequest* request, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  // Our own page may ask for the location; everything else is refused.
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request) && self->page_is_local())
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;
}

// File drags: the page hears of them as "tarnel://drag-drop" events.
// GTK sends drag-leave before drag-drop, so a leave is only reported when no
// drop follows in the same turn of the loop.
gboolean GtkShellWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                        gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!offers_files(context)) return FALSE;
  int s = self->scale();
  self->drag_.position = {x * s, y * s};
  if (!self->drag_.active) {
    self->drag_.active = true;
    self->drag_.dropping = false;
    self->drag_.serial++;
    gtk_drag_get_data(widget, context, uri_list_atom(), time);  // enter goes out with the paths
  } else {
    DragDropEvent drag{DragDropEvent::Kind::Over, {}, self->drag_.position};
    self->app_.deliver_drag(*self, drag);
  }
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void GtkShellWindow::on_drag_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!self->drag_.active) return;
  g_signal_stop_emission_by_name(widget, "drag-leave");
  struct Pending {
    std::weak_ptr<GtkShellWindow> window;
    uint64_t serial;
  };
  auto* pending = new Pending{self->weak_from_this(), self->drag_.serial};
  g_idle_add(
      +[](gpointer p) -> gboolean {
        std::unique_ptr<Pending> pending(static_cast<Pending*>(p));
        auto w = pending->window.lock();
        if (!w || !w->alive() || !w->drag_.active || w->drag_.dropping || w->drag_.serial != pending->serial)
          return G_SOURCE_REMOVE;
        w->drag_.active = false;
        DragDropEvent drag{DragDropEvent::Kind::Leave, {}, w->drag_.position};
        w->app_.deliver_drag(*w, drag);
        return G_SOURCE_REMOVE;
      },
      pending);
}

gboolean GtkShellWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time,
                                      gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!self->drag_.active || !offers_files(context)) return FALSE;
  int s = self->scale();
  self->drag_.position = {x * s, y * s};
  self->drag_.dropping = true;
  gtk_drag_get_data(widget, context, uri_list_atom(), time);
  return TRUE;
}

void GtkShellWindow::on_drag_data(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                                  guint, guint time, gpointer data) {
  auto* self = static_cast<GtkShellWindow*>(data);
  if (!self->drag_.active) return;
  g_signal_stop_emission_by_name(widget, "drag-data-received");
  auto paths = uri_list_paths(selection);
  if (self->drag_.dropping) {
    self->drag_.active = false;
    self->drag_.dropping = false;
    DragDropEvent drag{DragDropEvent::Kind::Drop, std::move(paths), self->drag_.position};
    self->app_.deliver_drag(*self, drag);
    gtk_drag_finish(context, TRUE, FALSE, time);
  } else {
    DragDropEvent drag{DragDropEvent::Kind::Enter, std::move(paths), self->drag_.position};
    self->app_.deliver_drag(*self, drag);
  }
}

}  // namespace tarnel::shell::gtk
