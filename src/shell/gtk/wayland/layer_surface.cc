/*
 * Turns GTK windows into layer surfaces and adjusts them through gtk-layer-shell, which holds all
 * the state. make_layer_surface comes first, since the other functions read or change what it sets
 * up. The setters compare with the present value and pass on only a real change.
 */
#include "shell/gtk/wayland/layer_surface.h"

#include <gtk-layer-shell/gtk-layer-shell.h>

namespace tarnel::shell::gtk::wayland {

void make_layer_surface(GtkWindow* window, LayerPlace place, GdkMonitor* monitor) {
  gtk_layer_init_for_window(window);
  gtk_layer_set_namespace(window, "tarnel");
  gtk_layer_set_layer(window, GTK_LAYER_SHELL_LAYER_OVERLAY);
  gtk_layer_set_keyboard_mode(window, GTK_LAYER_SHELL_KEYBOARD_MODE_NONE);
  if (monitor) gtk_layer_set_monitor(window, monitor);
  // Anchored at the top alone, the surface is centred across. A margin counts only from an
  // anchored edge, so the left offset needs the left anchor added below.
  gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_TOP, TRUE);
  if (place == LayerPlace::Margins) {
    gtk_layer_set_anchor(window, GTK_LAYER_SHELL_EDGE_LEFT, TRUE);
    // Laid over the whole monitor: other surfaces' strips do not push it.
    gtk_layer_set_exclusive_zone(window, -1);
  } else {
    // Zone 0 keeps no strip but lets the compositor move the surface clear of others' strips.
    gtk_layer_set_exclusive_zone(window, 0);
  }
}

bool is_layer_surface(GtkWindow* window) { return gtk_layer_is_layer_window(window); }

GdkMonitor* layer_monitor(GtkWindow* window) { return gtk_layer_get_monitor(window); }

void set_layer_monitor(GtkWindow* window, GdkMonitor* monitor) {
  // Setting the monitor of a mapped window maps it anew, so an unchanged one is left alone.
  if (gtk_layer_get_monitor(window) != monitor) gtk_layer_set_monitor(window, monitor);
}

void set_layer_offset(GtkWindow* window, int left, int top) {
  // From (10, 20) to (10, 24), only the top margin is set.
  if (gtk_layer_get_margin(window, GTK_LAYER_SHELL_EDGE_LEFT) != left)
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_LEFT, left);
  if (gtk_layer_get_margin(window, GTK_LAYER_SHELL_EDGE_TOP) != top)
    gtk_layer_set_margin(window, GTK_LAYER_SHELL_EDGE_TOP, top);
}

std::pair<int, int> layer_offset(GtkWindow* window) {
  return {gtk_layer_get_margin(window, GTK_LAYER_SHELL_EDGE_LEFT),
          gtk_layer_get_margin(window, GTK_LAYER_SHELL_EDGE_TOP)};
}

void set_kept_strip(GtkWindow* window, int height) {
  // On a Margins surface this replaces the -1, so even a height of 0 lets other strips push it.
  if (gtk_layer_get_exclusive_zone(window) != height) gtk_layer_set_exclusive_zone(window, height);
}

void set_layer_keyboard(GtkWindow* window, LayerKeyboard mode) {
  // Off keeps this default.
  GtkLayerShellKeyboardMode m = GTK_LAYER_SHELL_KEYBOARD_MODE_NONE;
  if (mode == LayerKeyboard::TakeNow) m = GTK_LAYER_SHELL_KEYBOARD_MODE_EXCLUSIVE;
  if (mode == LayerKeyboard::OnClick) m = GTK_LAYER_SHELL_KEYBOARD_MODE_ON_DEMAND;
  if (gtk_layer_get_keyboard_mode(window) != m) gtk_layer_set_keyboard_mode(window, m);
}

}  // namespace tarnel::shell::gtk::wayland
