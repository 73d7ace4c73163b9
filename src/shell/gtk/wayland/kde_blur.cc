#include "shell/gtk/wayland/kde_blur.h"

#include <blur-client-protocol.h>
#include <gdk/gdkwayland.h>
#include <wayland-client.h>

#include <cstring>

namespace tarnel::shell::gtk::wayland {

namespace {

// Floor and ceiling of a division by a positive divisor, for either sign.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }

}  // namespace

std::vector<PhysicalRect> surface_rects(const std::vector<PhysicalRect>& rects, int scale) {
  if (scale < 1) scale = 1;
  std::vector<PhysicalRect> out;
  out.reserve(rects.size());
  for (const auto& r : rects) {
    int64_t left = floor_div(r.position.x, scale), top = floor_div(r.position.y, scale);
    int64_t right = ceil_div(int64_t(r.position.x) + r.size.width, scale);
    int64_t bottom = ceil_div(int64_t(r.position.y) + r.size.height, scale);
    if (right <= left || bottom <= top) continue;
    out.push_back({{int32_t(left), int32_t(top)}, {uint32_t(right - left), uint32_t(bottom - top)}});
  }
  return out;
}

const wl_registry_listener KdeBlur::kListener{on_global, on_global_remove};

KdeBlur::KdeBlur(GtkWidget* toplevel) : toplevel_(toplevel) {
  GdkDisplay* display = gtk_widget_get_display(toplevel);
  if (GDK_IS_WAYLAND_DISPLAY(display)) {
    // A registry of our own on GDK's connection: its announcements arrive
    // with GDK's next dispatch, and each later change of the global with one.
    registry_ = wl_display_get_registry(gdk_wayland_display_get_wl_display(display));
    wl_registry_add_listener(registry_, &kListener, this);
  }
  // After GTK's own handler has shown the window (and so made its surface).
  map_handler_ = g_signal_connect_after(toplevel, "map", G_CALLBACK(on_map), this);
  unmap_handler_ = g_signal_connect(toplevel, "unmap", G_CALLBACK(on_unmap), this);
}

KdeBlur::~KdeBlur() {
  g_signal_handler_disconnect(toplevel_, map_handler_);
  g_signal_handler_disconnect(toplevel_, unmap_handler_);
  release(false);
  // The manager has no destructor request: only our proxy goes.
  if (manager_) wl_proxy_destroy(reinterpret_cast<wl_proxy*>(manager_));
  if (registry_) wl_registry_destroy(registry_);
}

void KdeBlur::set(std::optional<std::vector<PhysicalRect>> rects) {
  wanted_ = std::move(rects);
  apply();
}

void KdeBlur::apply() {
  GdkWindow* gdk = gtk_widget_get_window(toplevel_);
  wl_surface* surface = (gdk && GDK_IS_WAYLAND_WINDOW(gdk) && gtk_widget_get_mapped(toplevel_))
                            ? gdk_wayland_window_get_wl_surface(gdk)
                            : nullptr;
  if (!surface || !manager_) return;
  std::optional<std::vector<PhysicalRect>> want;
  if (wanted_ && !wanted_->empty()) want = surface_rects(*wanted_, gtk_widget_get_scale_factor(toplevel_));
  if (want && want->empty()) want.reset();
  if (want == applied_ && (!want || surface == surface_)) return;
  if (!want) {
    release(true);
  } else {
    if (surface != surface_) release(false);
    if (!blur_) {
      blur_ = org_kde_kwin_blur_manager_create(manager_, surface);
      surface_ = surface;
    }
    wl_compositor* compositor = gdk_wayland_display_get_wl_compositor(gdk_window_get_display(gdk));
    wl_region* region = wl_compositor_create_region(compositor);
    for (const auto& r : *want)
      wl_region_add(region, r.position.x, r.position.y, int32_t(r.size.width), int32_t(r.size.height));
    org_kde_kwin_blur_set_region(blur_, region);
    org_kde_kwin_blur_commit(blur_);
    wl_region_destroy(region);
  }
  applied_ = std::move(want);
  // The surface takes the new state up with its next commit: a frame, for
  // which one pixel of damage is enough.
  GdkRectangle pixel{0, 0, 1, 1};
  gdk_window_invalidate_rect(gdk, &pixel, FALSE);
}

void KdeBlur::release(bool unset) {
  if (unset && manager_ && surface_) org_kde_kwin_blur_manager_unset(manager_, surface_);
  if (blur_) org_kde_kwin_blur_release(blur_);
  blur_ = nullptr;
  surface_ = nullptr;
  applied_.reset();
}

void KdeBlur::on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
  auto* self = static_cast<KdeBlur*>(data);
  if (self->manager_ || !interface || std::strcmp(interface, kKdeBlurManager) != 0) return;
  self->manager_ = static_cast<org_kde_kwin_blur_manager*>(
      wl_registry_bind(registry, name, &org_kde_kwin_blur_manager_interface, 1));
  self->manager_name_ = name;
  self->apply();
}

void KdeBlur::on_global_remove(void* data, wl_registry*, uint32_t name) {
  auto* self = static_cast<KdeBlur*>(data);
  if (!self->manager_ || name != self->manager_name_) return;
  // The effect stopped: what it blurred is gone with it.
  self->release(false);
  wl_proxy_destroy(reinterpret_cast<wl_proxy*>(self->manager_));
  self->manager_ = nullptr;
  self->manager_name_ = 0;
}

void KdeBlur::on_map(GtkWidget*, gpointer data) { static_cast<KdeBlur*>(data)->apply(); }

void KdeBlur::on_unmap(GtkWidget*, gpointer data) {
  // Before GTK's own handler: the surface may not outlive the hiding, and
  // one that does must not keep a region the next showing no longer wants.
  static_cast<KdeBlur*>(data)->release(true);
}

}  // namespace tarnel::shell::gtk::wayland
