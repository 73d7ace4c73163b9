#pragma once
// Windows as layer surfaces of a compositor that offers the layer shell
// (gtk-layer-shell): the compositor places them by anchors and margins,
// keeps them above ordinary windows on the overlay layer, and keeps a strip
// free for them (the exclusive zone). A layer surface cannot move itself;
// the shell answers its position from the anchors. Main thread only.
#include <gtk/gtk.h>

#include <utility>

namespace tarnel::shell::gtk::wayland {

// Which place a layer surface takes.
enum class LayerPlace {
  TopCentre,  // anchored at the top edge of its monitor, centred across it
  Margins,    // anchored at its monitor's top-left corner, moved by its margins
};

// Makes a new, not yet realized window a layer surface on the overlay layer
// of `monitor` (none: the compositor's choice), taking no keyboard input.
void make_layer_surface(GtkWindow* window, LayerPlace place, GdkMonitor* monitor);

bool is_layer_surface(GtkWindow* window);

// The monitor the surface is set on (none: the compositor chose).
GdkMonitor* layer_monitor(GtkWindow* window);
void set_layer_monitor(GtkWindow* window, GdkMonitor* monitor);

// Margins-placed surfaces: the top-left corner, in logical pixels from the
// monitor's own top-left corner.
void set_layer_offset(GtkWindow* window, int left, int top);
std::pair<int, int> layer_offset(GtkWindow* window);

// The strip kept free at the surface's edge, in logical pixels (0: none).
void set_kept_strip(GtkWindow* window, int height);

// Keyboard input: none, or taken now (the compositor gives the surface its
// focus at once) and then kept until the user clicks elsewhere.
enum class LayerKeyboard { Off, TakeNow, OnClick };
void set_layer_keyboard(GtkWindow* window, LayerKeyboard mode);

}  // namespace tarnel::shell::gtk::wayland
