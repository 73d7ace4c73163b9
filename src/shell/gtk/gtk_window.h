#pragma once
// One undecorated GTK window holding one web view.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "shell/gtk/x11/blur_behind.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/page_sweep.h"
#include "shell/gtk/wayland/kde_blur.h"
#include "shell/gtk/window_crop.h"
#include "shell/gtk/wayland/layer_surface.h"

namespace tarnel::shell::gtk {

class GtkShellWindow : public Window, public std::enable_shared_from_this<GtkShellWindow> {
 public:
  GtkShellWindow(GtkApp& app, WindowConfig config);
  ~GtkShellWindow() override;

  // Main thread: creates the widgets and starts loading the page.
  Status build();

  const std::string& label() const override { return config_.label; }
  Status set_size(LogicalSize size) override;
  Status set_size_physical(PhysicalSize size) override;
  Status set_position(LogicalPosition pos) override;
  Status set_position_physical(PhysicalPosition pos) override;
  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalSize> outer_size() override;
  Result<PhysicalSize> inner_size() override;
  Result<double> scale_factor() override;
  Result<bool> is_visible() override;
  Result<bool> is_minimized() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status release_focus() override;
  Status unminimize() override;
  Status set_always_on_top(bool on) override;
  Status set_skip_taskbar(bool skip) override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status set_input_region(const std::vector<PhysicalRect>& rects) override;
  Status set_input_extra(std::optional<PhysicalRect> rect) override;
  Status set_blur_behind(std::optional<std::vector<PhysicalRect>> rects) override;
  Status set_theme(std::optional<Theme> theme) override;
  Status set_background_color(std::optional<Rgba> color) override;
  Status popup_menu(const Menu& menu) override;
  Status close() override;
  Result<WindowFacts> facts() override;
  Status keep_strip_free(int32_t logical_height) override;
  Status toggle_maximize() override;
  Status toggle_devtools() override;
  Result<uint64_t> native_handle() override;
  bool page_ended() const override { return page_ended_.load(); }

  // --- main thread ---
  bool alive() const { return alive_.load(); }
  // Evaluates a script in the page, fire and forget.
  // `ran` is let go once the page has run the script (or could not).
  void evaluate(const std::string& script, std::function<void()> ran = {});
  PageSubscriptions& subscriptions() { return subscriptions_; }
  bool page_is_local() const;
  WebKitWebView* view() const { return view_; }
  GtkWidget* widget() const { return window_; }
  bool above() const { return above_; }
  bool skip_taskbar() const { return skip_taskbar_; }
  bool ignore_cursor() const { return ignore_cursor_; }
  const std::optional<std::vector<PhysicalRect>>& input_region() const { return input_region_; }
  // Re-applies the shapes (after a change of the compositing manager).
  void apply_shapes();
  // The display may have moved, resized or re-homed the window, or the
  // monitors changed: the kept answers are read again when next asked.
  void forget_place();

 private:
  template <typename R, typename F>
  R on_main(F&& f);
  int scale() const;
  void resize_logical(int width, int height);
  // Main thread: sets the input shape (and, without a compositing manager,
  // the outline) on the display, relative to the X window.
  void apply_x_shapes();
  // Main thread: moves the window (a layer surface by its margins, if at all).
  void move_logical(int x, int y);
  // Main thread: hands the kept theme to the window manager.
  void apply_theme();
  // Main thread: starts loading the window's page, once; now, or after
  // `delay` (0: once the loop is idle), in place of a load already planned.
  void load_page();
  void load_page_after(std::chrono::milliseconds delay);
  static gboolean on_first_draw(GtkWidget*, cairo_t*, gpointer);
  // Main thread: runs `step` on this window after `delay` (0: once the loop
  // is idle) if the window still exists then; the source, to remove it.
  guint later(std::chrono::milliseconds delay, void (*step)(GtkShellWindow&));

  static gboolean on_draw(GtkWidget*, cairo_t*, gpointer);
  static void on_theme_reset(GtkWidget*, gpointer);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
  static void on_destroy(GtkWidget*, gpointer);
  static gboolean on_focus(GtkWidget*, GdkEventFocus*, gpointer);
  static gboolean on_pointer_event(GtkWidget*, GdkEvent*, gpointer);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer);
  static gboolean on_place_event(GtkWidget*, GdkEvent*, gpointer);
  static void on_visibility(GtkWidget*, gpointer);
  static void on_scale_changed(GObject*, GParamSpec*, gpointer);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static void on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  static gboolean on_permission(WebKitWebView*, WebKitPermissionRequest*, gpointer);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint, gint, guint, gpointer);
  static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer);

  GtkApp& app_;
  const WindowConfig config_;
  // Where the window is a layer surface, the place the compositor gives it
  // (set once by build, before the window is realized); none for an
  // ordinary window.
  std::optional<wayland::LayerPlace> layer_;
  // Main thread: the monitor a layer surface is on (the one it was set on,
  // else the first); null when the display has none.
  GdkMonitor* layer_gdk_monitor() const;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> alive_{false};
  // Raised on the main thread when the web process ends, lowered when a
  // page commits again; read from any thread.
  std::atomic<bool> page_ended_{false};
  PageSubscriptions subscriptions_;
  bool above_ = false, skip_taskbar_ = false, ignore_cursor_ = false;
  std::optional<std::vector<PhysicalRect>> input_region_;
  std::optional<PhysicalRect> input_extra_;
  // Whether the page's load has started, and the source that will start it
  // (see build); main thread.
  bool page_requested_ = false;
  guint load_source_ = 0;
  // Made on the first request for a blur, the one of the window's backend;
  // main thread.
  std::unique_ptr<BlurBehind> blur_;
  std::unique_ptr<wayland::KdeBlur> kde_blur_;
  // Where WebKit draws without compositing, the view's surface is made anew
  // once the page's shape has settled smaller (see PageSweep); main thread.
  std::optional<PageSweep> sweep_;
  guint sweep_source_ = 0;  // the settle timer, restarted by each region
  void schedule_sweep();
  void renew_page_surface();
  // Where the tarnel runs through XWayland on a session without the layer
  // shell (GNOME), its X window covers only the box around its input shape
  // (window_crop.h); the view sits in `crop_layout_` at the box's negative
  // offset. None elsewhere. Main thread.
  std::optional<WindowCrop> crop_;
  GtkWidget* crop_layout_ = nullptr;
  bool crop_placed_ = false;  // the full window's place is known (asked or told)
  guint crop_source_ = 0;     // the settle timer, restarted by each change
  std::optional<std::vector<PhysicalRect>> blur_rects_;  // relative to the full window
  // Main thread: carries out what the crop asks after a change (`changed`:
  // the box did) and starts or stops its settle timer; true when the X
  // window was asked for a new rectangle (and its shapes set).
  bool crop_next(bool changed);
  // Main thread: asks the display for the box at the full window's place.
  void apply_crop();
  // The input shape the crop follows, in logical pixels.
  std::optional<std::vector<CropRect>> crop_shape() const;
  // Main thread: the X window's rectangle as the display tells it.
  CropRect shown_rect() const;
  // The blur's rectangles relative to the X window.
  std::optional<std::vector<PhysicalRect>> blur_on_window() const;
  std::optional<Rgba> background_;
  std::optional<Theme> theme_;
  GdkRectangle last_configure_{-1, -1, -1, -1};

  // What the display last told of the window's place, so that threads that
  // ask often are answered without the main thread and the X server. Written
  // on the main thread only; forgotten whenever the place may have changed
  // (configure, map, unmap, frame or state change, our own moves, monitors).
  struct Place {
    PhysicalPosition outer_position;
    PhysicalSize outer_size;
    std::optional<std::optional<Monitor>> monitor;  // read on first use
  };
  // Main thread: reads the place from the display and keeps it.
  Result<Place> read_place();
  // One field of the kept place, read first when none is kept.
  template <typename T>
  Result<T> place_field(T Place::*field);
  Result<std::optional<Monitor>> read_monitor();
  mutable std::mutex place_mutex_;
  std::optional<Place> place_;
  std::atomic<bool> visible_{false};
  std::atomic<int> scale_{1};

  // A file drag in progress over the web view.
  struct Drag {
    bool active = false;
    bool dropping = false;
    uint64_t serial = 0;
    PhysicalPosition position;
  } drag_;
};

}  // namespace tarnel::shell::gtk
