/*
 * Shows a tray icon with a menu, either as an app indicator over the session bus or as a GTK
 * status icon, and keeps the app's list of trays. GtkTray::build makes the menu first, since the
 * indicator is given it, then tries the indicator and falls back to the status icon on X11. When
 * the session bus is given up, the app has each tray drop its indicator; when it is taken up
 * again, each tray rebuilds its menu from spec_ and chooses anew. The setters therefore write
 * their changes into spec_ as well as to the live widgets.
 */
#include "shell/gtk/gtk_tray.h"

#include <gdk/gdkx.h>
// Xlib names a type Status; ours is the result type.
#undef Status

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <utility>

#ifdef TARNEL_HAVE_APPINDICATOR
#include <libayatana-appindicator/app-indicator.h>
#endif

namespace tarnel::shell::gtk {

// The size must match exactly: a 3 by 2 image needs 3 * 2 * 4 = 24 bytes, in rows of 12. The
// size_t cast comes first so that the product is computed in that width. The caller owns the
// returned reference.
GdkPixbuf* pixbuf_from(const Image& image) {
  if (image.width == 0 || image.height == 0 || image.rgba.size() != size_t(image.width) * image.height * 4)
    return nullptr;
  // g_bytes_new copies the pixels, and the pixbuf holds its own reference to that copy, so the
  // image may go away afterwards.
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                                int(image.height), int(image.width) * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// ---------------------------------------------------------------- menus

GtkWidget* build_gtk_menu(GtkApp& app, const Menu& menu) {
  GtkWidget* widget = gtk_menu_new();
  for (const auto& item : menu.items) {
    GtkWidget* entry = nullptr;
    switch (item.kind) {
      case MenuItem::Kind::Separator:
        entry = gtk_separator_menu_item_new();
        break;
      case MenuItem::Kind::Check:
        entry = gtk_check_menu_item_new_with_label(item.text.c_str());
        // Set before "activate" is connected: changing the check state emits that signal, which
        // would report a click nobody made.
        gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(entry), item.checked);
        break;
      case MenuItem::Kind::Plain:
        entry = gtk_menu_item_new_with_label(item.text.c_str());
        break;
    }
    gtk_widget_set_sensitive(entry, item.enabled);
    if (item.kind != MenuItem::Kind::Separator) {
      // Labels are plain text: no mnemonics.
      gtk_menu_item_set_use_underline(GTK_MENU_ITEM(entry), FALSE);
      // The item owns this copy of the id and frees it with itself, so the menu description need
      // not outlive the widget; the app must.
      g_object_set_data_full(G_OBJECT(entry), "tarnel-id", g_strdup(item.id.c_str()), g_free);
      g_signal_connect(entry, "activate", G_CALLBACK(+[](GtkMenuItem* mi, gpointer a) {
                         const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(mi), "tarnel-id"));
                         static_cast<GtkApp*>(a)->menu_event(id ? id : "");
                       }),
                       &app);
    }
    gtk_menu_shell_append(GTK_MENU_SHELL(widget), entry);
  }
  gtk_widget_show_all(widget);
  return widget;
}

// ---------------------------------------------------------------- tray

GtkTray::GtkTray(GtkApp& app, TrayIconSpec spec) : app_(app), spec_(std::move(spec)) {}

// The indicator goes before the menu it shows. The menu is destroyed and then unreferenced,
// because menu_ holds a reference of its own taken with g_object_ref_sink.
GtkTray::~GtkTray() {
#ifdef TARNEL_HAVE_APPINDICATOR
  if (indicator_) g_object_unref(indicator_);
#endif
  if (status_) g_object_unref(status_);
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
}

namespace {

// A session bus is there when its address is set or the standard socket
// exists; without one the status notifier cannot be reached. "disabled:" is
// what the run function hides an absent or silent bus behind.
bool session_bus_available() {
  // A non-empty address decides alone, without trying to connect; an empty one counts as unset and
  // leaves the answer to the socket file.
  if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
    return std::string_view(address) != "disabled:";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && std::filesystem::exists(std::filesystem::path(runtime) / "bus");
}

}  // namespace

// Needs menu_ to be built already. False leaves indicator_ as it was, and the caller then picks
// the fallback.
bool GtkTray::make_indicator() {
#ifdef TARNEL_HAVE_APPINDICATOR
  if (!session_bus_available()) return false;
  std::string icon_name = "application-x-executable";
  if (spec_.icon) {
    // The indicator takes icons by file: keep one in the runtime folder.
    auto path = runtime_folder() / (app_.identifier() + "-" + spec_.id + ".png");
    if (GdkPixbuf* pixbuf = pixbuf_from(*spec_.icon)) {
      // If the file cannot be written, the themed icon name above stays in use.
      if (gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr)) icon_name = path.string();
      g_object_unref(pixbuf);
    }
  }
  // The desktop lists the icon by the program's own name (and, where it
  // falls back to a status icon, names that window after it), not by the
  // id the program finds its icon by.
  const char* prgname = g_get_prgname();
  AppIndicator* indicator = app_indicator_new(prgname ? prgname : spec_.id.c_str(), icon_name.c_str(),
                                              APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
  app_indicator_set_title(indicator, spec_.tooltip.c_str());
  app_indicator_set_menu(indicator, GTK_MENU(menu_));
  app_indicator_set_status(indicator, APP_INDICATOR_STATUS_ACTIVE);
  indicator_ = indicator;
  return true;
#else
  return false;
#endif
}

// Having no tray to show is not an error: on Wayland without an indicator this logs a line and
// still returns ok, so the tray object exists with its menu but no icon.
Status GtkTray::build() {
  menu_ = build_gtk_menu(app_, spec_.menu);
  // A new widget's reference is floating; sinking it makes menu_ an owner, whether or not an
  // indicator takes the menu too.
  g_object_ref_sink(menu_);
  if (make_indicator()) return ok();
  // A status icon lives in an X11 tray: a Wayland display has none.
  if (!GDK_IS_X11_DISPLAY(gdk_display_get_default())) {
    std::fprintf(stderr, "tray: none (no session bus, and no status icons on Wayland)\n");
    return ok();
  }
#ifdef TARNEL_HAVE_APPINDICATOR
  std::fprintf(stderr, "tray: no session bus; using a status icon\n");
#endif
  make_status_icon();
  return ok();
}

void GtkTray::make_status_icon() {
  // Repeated fallbacks keep the icon already shown instead of adding a second one.
  if (status_) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GdkPixbuf* pixbuf = spec_.icon ? pixbuf_from(*spec_.icon) : nullptr;
  status_ = pixbuf ? gtk_status_icon_new_from_pixbuf(pixbuf) : gtk_status_icon_new_from_icon_name("application-x-executable");
  if (pixbuf) g_object_unref(pixbuf);
  gtk_status_icon_set_tooltip_text(status_, spec_.tooltip.c_str());
  gtk_status_icon_set_title(status_, spec_.tooltip.c_str());
  g_signal_connect(status_, "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(status_, "popup-menu", G_CALLBACK(on_popup), this);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

// The pointer is cleared along with the release, so set_tooltip skips the icon and
// make_status_icon can make a new one later.
void GtkTray::drop_status_icon() {
  if (!status_) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_status_icon_set_visible(status_, FALSE);
  G_GNUC_END_IGNORE_DEPRECATIONS
  g_object_unref(std::exchange(status_, nullptr));
}

// Harmless when repeated: make_indicator_again calls it even after let_go_of_session_bus has
// already dropped the indicator.
void GtkTray::drop_indicator() {
#ifdef TARNEL_HAVE_APPINDICATOR
  if (indicator_) g_object_unref(std::exchange(indicator_, nullptr));
#endif
}

namespace {

// Whether the desktop's tray (the status notifier watcher) is one of the
// peers whose answers were dropped; asked of the connection the indicator
// would take, within a second.
bool tray_service_refused(const std::vector<std::string>& refused) {
  if (refused.empty()) return false;
  GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!c) return false;
  // Asks who owns the watcher's well-known name. The reply is a unique connection name, which is
  // what gets compared: an owner ":1.42" is refused if the list holds ":1.42".
  GVariant* owner = g_dbus_connection_call_sync(c, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetNameOwner",
                                                g_variant_new("(s)", "org.kde.StatusNotifierWatcher"),
                                                G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 1000, nullptr, nullptr);
  g_object_unref(c);
  // No owner, an error or a timeout counts as not refused, so the caller goes on to try the
  // indicator.
  if (!owner) return false;
  const gchar* name = nullptr;
  g_variant_get(owner, "(&s)", &name);
  bool found = std::find(refused.begin(), refused.end(), name) != refused.end();
  // The "&s" format lends a pointer into this variant, so it is released only after the search.
  g_variant_unref(owner);
  return found;
}

}  // namespace

void GtkTray::make_indicator_again(const SessionBusTakeUp& what) {
  drop_indicator();
  // The menu the old indicator showed keeps what it was parsed into: the new
  // one gets a menu of its own.
  GtkWidget* fresh = build_gtk_menu(app_, spec_.menu);
  g_object_ref_sink(fresh);
  replace_menu(fresh);
  if (!what.connected) {
    std::fprintf(stderr, "tray: no session bus connection; using a status icon\n");
  } else if (tray_service_refused(what.refused_peers)) {
    std::fprintf(stderr, "tray: the desktop's tray answered with a message too large; using a status icon\n");
  } else if (make_indicator()) {
    // The fallback goes only once the indicator exists; on the other paths a status icon already
    // showing stays.
    drop_status_icon();
    return;
  } else {
    std::fprintf(stderr, "tray: the indicator could not be made again; using a status icon\n");
  }
  make_status_icon();
}

// Takes over the caller's reference, so fresh must have been sunk already. Whatever still shows
// the old menu has to be switched or dropped before this call, which destroys it.
void GtkTray::replace_menu(GtkWidget* fresh) {
  if (menu_) {
    gtk_widget_destroy(menu_);
    g_object_unref(menu_);
  }
  menu_ = fresh;
}

// The signal tells neither button nor press state, so a single left Click with state Up stands for
// the whole click. The position is filled in only when the cursor's place is known.
void GtkTray::on_activate(GtkStatusIcon*, gpointer data) {
  auto* self = static_cast<GtkTray*>(data);
  if (self->spec_.show_menu_on_left_click && self->menu_) gtk_menu_popup_at_pointer(GTK_MENU(self->menu_), nullptr);
  if (self->spec_.on_event) {
    TrayIconEvent event;
    event.kind = TrayIconEvent::Kind::Click;
    event.button = TrayIconEvent::Button::Left;
    event.state = TrayIconEvent::ButtonState::Up;
    auto cursor = self->app_.cursor_position();
    if (cursor) event.position = *cursor;
    self->spec_.on_event(self->app_, event);
  }
}

// Opens the menu whatever show_menu_on_left_click says, then reports a right click.
void GtkTray::on_popup(GtkStatusIcon*, guint, guint, gpointer data) {
  auto* self = static_cast<GtkTray*>(data);
  if (self->menu_) gtk_menu_popup_at_pointer(GTK_MENU(self->menu_), nullptr);
  if (self->spec_.on_event) {
    TrayIconEvent event;
    event.kind = TrayIconEvent::Kind::Click;
    event.button = TrayIconEvent::Button::Right;
    event.state = TrayIconEvent::ButtonState::Up;
    self->spec_.on_event(self->app_, event);
  }
}

Status GtkTray::set_menu(const Menu& menu) {
  return app_.on_main<Status>([this, menu] {
    GtkWidget* fresh = build_gtk_menu(app_, menu);
    g_object_ref_sink(fresh);
#ifdef TARNEL_HAVE_APPINDICATOR
    // The indicator moves to the new menu before replace_menu destroys the one it was showing.
    if (indicator_) app_indicator_set_menu(static_cast<AppIndicator*>(indicator_), GTK_MENU(fresh));
#endif
    replace_menu(fresh);
    // Kept for make_indicator_again, which would otherwise rebuild the menu the tray was created
    // with.
    spec_.menu = menu;
    return ok();
  });
}

Status GtkTray::set_tooltip(const std::string& text) {
  return app_.on_main<Status>([this, text] {
    // Stored so that an indicator or status icon made later starts with the current text.
    spec_.tooltip = text;
#ifdef TARNEL_HAVE_APPINDICATOR
    if (indicator_) app_indicator_set_title(static_cast<AppIndicator*>(indicator_), text.c_str());
#endif
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    if (status_) gtk_status_icon_set_tooltip_text(status_, text.c_str());
    G_GNUC_END_IGNORE_DEPRECATIONS
    return ok();
  });
}

// ---------------------------------------------------------------- the app's trays

Result<std::shared_ptr<TrayIcon>> GtkApp::create_tray_icon(TrayIconSpec spec) {
  return on_main<Result<std::shared_ptr<TrayIcon>>>([this, spec]() -> Result<std::shared_ptr<TrayIcon>> {
    auto tray = std::make_shared<GtkTray>(*this, spec);
    // Built before the list is touched: a failure leaves an existing tray with this id in place.
    if (auto st = tray->build(); !st) return fail(st.error());
    std::lock_guard lock(trays_mutex_);
    // An id appears once in the list, so a new tray replaces its namesake. The old object lives on
    // while a caller still holds it.
    std::erase_if(trays_, [&](const auto& t) { return t->id() == spec.id; });
    trays_.push_back(tray);
    return std::static_pointer_cast<TrayIcon>(tray);
  });
}

void GtkApp::let_go_of_session_bus() {
  std::lock_guard lock(trays_mutex_);
  for (const auto& t : trays_) t->drop_indicator();
}

// The lock is held while every tray is remade, bus queries included, so tray_icon on another
// thread waits until this is done.
void GtkApp::take_up_session_bus(const SessionBusTakeUp& what) {
  std::lock_guard lock(trays_mutex_);
  for (const auto& t : trays_) t->make_indicator_again(what);
}

// The caller shares ownership of the result, which stays valid after the tray is replaced in the
// list; an unknown id gives null.
std::shared_ptr<TrayIcon> GtkApp::tray_icon(std::string_view id) {
  std::lock_guard lock(trays_mutex_);
  for (const auto& t : trays_)
    if (t->id() == id) return t;
  return nullptr;
}

}  // namespace tarnel::shell::gtk
