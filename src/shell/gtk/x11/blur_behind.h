#pragma once
// A blur of what lies behind parts of a window, asked of the compositing
// manager where it offers one. KWin's blur effect reads the client window's
// "_KDE_NET_WM_BLUR_BEHIND_REGION" (CARDINAL, 32 bits: x, y, width, height of
// each rectangle in the window's pixels; an empty value blurs the whole
// window) and, while the effect runs, announces it with a property of the
// same name on the root window (not in _NET_SUPPORTED), which it removes when
// the effect stops. Other compositing managers blur nothing and announce
// nothing, so there the window is left alone.
//
// Main thread only. The object follows the root's announcement and the
// screen's compositing manager for as long as it lives, and leaves the
// window's property as it last set it.
#include <gtk/gtk.h>

#include <optional>
#include <vector>

#include "shell/geometry.h"

namespace tarnel::shell::gtk {

inline constexpr const char* kBlurBehindAtom = "_KDE_NET_WM_BLUR_BEHIND_REGION";

class BlurBehind {
 public:
  // `toplevel` must outlive the object; it need not be realized yet.
  explicit BlurBehind(GtkWidget* toplevel);
  ~BlurBehind();
  BlurBehind(const BlurBehind&) = delete;
  BlurBehind& operator=(const BlurBehind&) = delete;

  // The rectangles to blur, in physical pixels relative to the window;
  // none, or an empty list: no blur.
  void set(std::optional<std::vector<PhysicalRect>> rects);
  // Whether the compositing manager runs and announces the blur.
  bool offered() const;

 private:
  void apply();
  static GdkFilterReturn on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data);
  static void on_composited_changed(GdkScreen*, gpointer data);

  GtkWidget* toplevel_;
  GdkScreen* screen_;
  GdkWindow* root_;
  unsigned long atom_;  // an X atom
  bool announced_ = false;
  gulong composited_handler_ = 0;
  std::optional<std::vector<PhysicalRect>> wanted_;
  // What the window's property holds: none when it is absent.
  std::optional<std::vector<PhysicalRect>> applied_;
};

}  // namespace tarnel::shell::gtk
