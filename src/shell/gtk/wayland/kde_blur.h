#pragma once
// A blur of what lies behind parts of a Wayland surface, asked of KWin
// through its blur protocol: KWin offers `org_kde_kwin_blur_manager` while
// its blur effect runs and withdraws the global when the effect stops. The
// region is double-buffered state of the surface, taken up by the surface's
// next commit, so each change asks GTK for a new frame. Compositors without
// the global blur nothing, and the surface is left alone there.
//
// Main thread only. The registry's events come through GDK's own dispatch
// of the display, so the object follows the global for as long as it lives.
// GDK may make the window's surface anew when it is shown again: the blur is
// unset and let go when the window unmaps, and asked afresh when it maps.
#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "shell/geometry.h"

struct wl_registry;
struct wl_registry_listener;
struct wl_surface;
struct org_kde_kwin_blur_manager;
struct org_kde_kwin_blur;

namespace tarnel::shell::gtk::wayland {

inline constexpr const char* kKdeBlurManager = "org_kde_kwin_blur_manager";

// `rects` (physical pixels) as the surface's own logical pixels at `scale`,
// grown outwards to whole pixels.
std::vector<PhysicalRect> surface_rects(const std::vector<PhysicalRect>& rects, int scale);

class KdeBlur {
 public:
  // `toplevel` must outlive the object and be a window of GDK's Wayland
  // backend; it need not be realized yet.
  explicit KdeBlur(GtkWidget* toplevel);
  ~KdeBlur();
  KdeBlur(const KdeBlur&) = delete;
  KdeBlur& operator=(const KdeBlur&) = delete;

  // The rectangles to blur, in physical pixels relative to the window;
  // none, or an empty list: no blur.
  void set(std::optional<std::vector<PhysicalRect>> rects);
  // Whether the compositor offers the blur.
  bool offered() const { return manager_ != nullptr; }

 private:
  void apply();
  // Lets our blur object go (the compositor keeps the surface's last region
  // unless told to unset it first).
  void release(bool unset);
  static const wl_registry_listener kListener;
  static void on_global(void* data, wl_registry*, uint32_t name, const char* interface, uint32_t version);
  static void on_global_remove(void* data, wl_registry*, uint32_t name);
  static void on_map(GtkWidget*, gpointer data);
  static void on_unmap(GtkWidget*, gpointer data);

  GtkWidget* toplevel_;
  wl_registry* registry_ = nullptr;
  org_kde_kwin_blur_manager* manager_ = nullptr;
  uint32_t manager_name_ = 0;
  // The blur object of the surface it was made for; both none while
  // nothing is blurred.
  org_kde_kwin_blur* blur_ = nullptr;
  wl_surface* surface_ = nullptr;
  gulong map_handler_ = 0, unmap_handler_ = 0;
  std::optional<std::vector<PhysicalRect>> wanted_;
  // The region last committed, in the surface's pixels; none: no blur.
  std::optional<std::vector<PhysicalRect>> applied_;
};

}  // namespace tarnel::shell::gtk::wayland
