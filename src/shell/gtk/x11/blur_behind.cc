#include "shell/gtk/x11/blur_behind.h"

#include <X11/Xatom.h>
#include <gdk/gdkx.h>
// Xlib names a type Status; ours is the result type.
#undef Status

namespace tarnel::shell::gtk {

namespace {

bool root_has_property(Display* display, ::Window root, Atom atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  // Asks for no data: only whether the property is there.
  int status = XGetWindowProperty(display, root, atom, 0, 0, False, AnyPropertyType, &type, &format, &count, &after,
                                  &data);
  if (data) XFree(data);
  return status == Success && type != None;
}

}  // namespace

BlurBehind::BlurBehind(GtkWidget* toplevel)
    : toplevel_(toplevel), screen_(gtk_widget_get_screen(toplevel)), root_(gdk_screen_get_root_window(screen_)) {
  GdkDisplay* display = gdk_screen_get_display(screen_);
  atom_ = gdk_x11_get_xatom_by_name_for_display(display, kBlurBehindAtom);
  // Property changes of the root come to us from here on, so one made while
  // the announcement is read below is not missed.
  gdk_window_set_events(root_, GdkEventMask(gdk_window_get_events(root_) | GDK_PROPERTY_CHANGE_MASK));
  gdk_window_add_filter(root_, on_root_event, this);
  announced_ = root_has_property(GDK_DISPLAY_XDISPLAY(display), GDK_WINDOW_XID(root_), atom_);
  composited_handler_ = g_signal_connect(screen_, "composited-changed", G_CALLBACK(on_composited_changed), this);
}

BlurBehind::~BlurBehind() {
  gdk_window_remove_filter(root_, on_root_event, this);
  g_signal_handler_disconnect(screen_, composited_handler_);
}

bool BlurBehind::offered() const { return announced_ && gdk_screen_is_composited(screen_); }

void BlurBehind::set(std::optional<std::vector<PhysicalRect>> rects) {
  wanted_ = std::move(rects);
  apply();
}

void BlurBehind::apply() {
  GdkWindow* gdk = gtk_widget_get_window(toplevel_);
  if (!gdk || !GDK_IS_X11_WINDOW(gdk)) return;
  // An empty value would blur the whole window: no rectangles, no property.
  std::optional<std::vector<PhysicalRect>> want;
  if (offered() && wanted_ && !wanted_->empty()) want = wanted_;
  if (want == applied_) return;
  Display* display = GDK_WINDOW_XDISPLAY(gdk);
  ::Window xid = GDK_WINDOW_XID(gdk);
  if (want) {
    // Xlib takes 32-bit items as longs.
    std::vector<long> items;
    items.reserve(want->size() * 4);
    for (const auto& r : *want) {
      items.push_back(r.position.x);
      items.push_back(r.position.y);
      items.push_back(long(r.size.width));
      items.push_back(long(r.size.height));
    }
    XChangeProperty(display, xid, atom_, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(items.data()), int(items.size()));
  } else {
    XDeleteProperty(display, xid, atom_);
  }
  applied_ = std::move(want);
}

GdkFilterReturn BlurBehind::on_root_event(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<BlurBehind*>(data);
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type == PropertyNotify && event->xproperty.atom == self->atom_) {
    self->announced_ = event->xproperty.state == PropertyNewValue;
    self->apply();
  }
  return GDK_FILTER_CONTINUE;
}

void BlurBehind::on_composited_changed(GdkScreen*, gpointer data) { static_cast<BlurBehind*>(data)->apply(); }

}  // namespace tarnel::shell::gtk
