#include "shell/gtk/x11/blur_behind.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
// Xlib names a type Status; ours is the result type.
#undef Status
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/gtk/test_gtk_display.h"

namespace tarnel::shell::gtk {
namespace {

// A second client of the test's server: it plays the compositing manager
// (the owner of _NET_WM_CM_S0) and KWin's blur effect (the announcement on
// the root window), and reads the window's property back.
class Desktop {
 public:
  explicit Desktop(const std::string& display) : c_(xcb_connect(display.c_str(), nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    blur_ = atom(kBlurBehindAtom);
    cm_ = atom("_NET_WM_CM_S0");
    owner_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, owner_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    sync();
  }
  ~Desktop() { xcb_disconnect(c_); }
  bool ok() const { return !xcb_connection_has_error(c_); }

  void composite(bool on) {
    xcb_set_selection_owner(c_, on ? owner_ : XCB_NONE, cm_, XCB_CURRENT_TIME);
    sync();
  }
  // As KWin does: an empty property of the same name and type on the root.
  void announce(bool on) {
    if (on)
      xcb_change_property(c_, XCB_PROP_MODE_REPLACE, root_, blur_, blur_, 8, 0, nullptr);
    else
      xcb_delete_property(c_, root_, blur_);
    sync();
  }
  // The window's blur property as "type/format: values", or "none".
  std::string blur_of(xcb_window_t window) {
    auto* reply = xcb_get_property_reply(
        c_, xcb_get_property(c_, 0, window, blur_, XCB_GET_PROPERTY_TYPE_ANY, 0, 64), nullptr);
    if (!reply) return "error";
    std::string out = "none";
    if (reply->type != XCB_NONE) {
      out = std::string(reply->type == XCB_ATOM_CARDINAL ? "CARDINAL" : "other") + "/" +
            std::to_string(reply->format) + ":";
      if (reply->format == 32) {
        auto* values = static_cast<uint32_t*>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) out += " " + std::to_string(values[i]);
      }
    }
    free(reply);
    return out;
  }

 private:
  xcb_atom_t atom(const char* name) {
    auto* reply = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(strlen(name)), name), nullptr);
    xcb_atom_t a = reply ? reply->atom : XCB_NONE;
    free(reply);
    return a;
  }
  void sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

  xcb_connection_t* c_;
  xcb_window_t root_ = 0, owner_ = 0;
  xcb_atom_t blur_ = XCB_NONE, cm_ = XCB_NONE;
};

// Runs GTK's loop until `done` holds; false when it did not within the
// deadline (a loaded machine is slow, the deadline only ends a broken test).
bool until(const std::function<bool()>& done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
  }
  return true;
}

TEST(BlurBehind, FollowsWhatTheCompositingManagerOffers) {
  tarnel::testing::ScopedEnvironment env;
  auto gtk = testing::start_gtk_on_xvfb(env);
  if (!gtk.server) GTEST_SKIP() << "no Xvfb to run";
  ASSERT_TRUE(gtk.started);
  Desktop desktop(gtk.server->name());
  ASSERT_TRUE(desktop.ok());

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_realize(window);
  auto xid = xcb_window_t(GDK_WINDOW_XID(gtk_widget_get_window(window)));
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkScreen* screen = gtk_widget_get_screen(window);
  auto blur_now = [&] {
    gdk_display_sync(display);
    return desktop.blur_of(xid);
  };
  const std::vector<PhysicalRect> shape{{{0, 0}, {384, 210}}, {{10, 220}, {30, 30}}};
  const std::string blurred = "CARDINAL/32: 0 0 384 210 10 220 30 30";

  auto blur = std::make_unique<BlurBehind>(window);
  blur->set(shape);
  EXPECT_EQ(blur_now(), "none") << "no compositing manager";

  desktop.composite(true);
  ASSERT_TRUE(until([&] { return gdk_screen_is_composited(screen); }));
  EXPECT_FALSE(blur->offered());
  EXPECT_EQ(blur_now(), "none") << "a compositing manager that announces no blur";

  desktop.announce(true);
  EXPECT_TRUE(until([&] { return blur_now() == blurred; })) << blur_now();
  EXPECT_TRUE(blur->offered());

  // An empty value would blur the whole window.
  blur->set(std::vector<PhysicalRect>{});
  EXPECT_EQ(blur_now(), "none");
  blur->set(shape);
  EXPECT_EQ(blur_now(), blurred);
  blur->set(std::nullopt);
  EXPECT_EQ(blur_now(), "none");
  blur->set(shape);
  EXPECT_EQ(blur_now(), blurred);

  // The effect stops, then starts again; then the compositing manager goes.
  desktop.announce(false);
  EXPECT_TRUE(until([&] { return blur_now() == "none"; })) << blur_now();
  desktop.announce(true);
  EXPECT_TRUE(until([&] { return blur_now() == blurred; })) << blur_now();
  desktop.composite(false);
  EXPECT_TRUE(until([&] { return blur_now() == "none"; })) << blur_now();

  // A blur made where one is already offered reads the announcement at once.
  desktop.composite(true);
  ASSERT_TRUE(until([&] { return gdk_screen_is_composited(screen); }));
  blur = std::make_unique<BlurBehind>(window);
  blur->set(shape);
  EXPECT_EQ(blur_now(), blurred);

  blur.reset();
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace tarnel::shell::gtk
