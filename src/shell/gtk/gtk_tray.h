#pragma once
// The tray icon and the menus it and the windows pop up.
#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "shell/gtk/gtk_app.h"

namespace tarnel::shell::gtk {

// A pixbuf holding the image's pixels; null when the image is malformed.
GdkPixbuf* pixbuf_from(const Image& image);

// Builds a GtkMenu whose items report their id through the app's menu listener.
GtkWidget* build_gtk_menu(GtkApp& app, const Menu& menu);

class GtkTray : public TrayIcon {
 public:
  GtkTray(GtkApp& app, TrayIconSpec spec);
  ~GtkTray() override;
  Status build();
  // The indicator holds GLib's shared session connection: it is dropped,
  // and later made again (on whatever connection g_bus_get then gives), with
  // a menu of its own; where it cannot be (no connection, the desktop's tray
  // among the refused peers, or the indicator not made), the fallback status
  // icon shows instead, until a later take-up makes the indicator. Main
  // thread.
  void drop_indicator();
  void make_indicator_again(const SessionBusTakeUp& what);
  Status set_menu(const Menu& menu) override;
  Status set_tooltip(const std::string& text) override;
  const std::string& id() const { return spec_.id; }

 private:
  static void on_activate(GtkStatusIcon*, gpointer);
  static void on_popup(GtkStatusIcon*, guint, guint, gpointer);
  // Makes the indicator showing menu_; false where it cannot be shown (no
  // session bus, or built without indicators).
  bool make_indicator();
  // Shows the status icon, which holds no bus connection.
  void make_status_icon();
  void drop_status_icon();
  void replace_menu(GtkWidget* fresh);

  GtkApp& app_;
  TrayIconSpec spec_;
  GtkWidget* menu_ = nullptr;
  void* indicator_ = nullptr;
  GtkStatusIcon* status_ = nullptr;
};

}  // namespace tarnel::shell::gtk
