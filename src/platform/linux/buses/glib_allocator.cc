#include "platform/linux/buses/glib_allocator.h"

#include <glib.h>

namespace tarnel::platform::linux_desktop {

void glib_blocks_from_malloc(int, char**, char**) {
  // From 2.76 on the slice allocator is malloc itself. Only constants are
  // read of GLib before this: its own start has not run yet.
  if (!glib_check_version(2, 76, 0)) return;
  // The setting holds only until GLib's first block, which its own start
  // takes. (G_SLICE in the environment would not do: the C library sets the
  // environment back to the one the process came with after this runs.)
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  g_slice_set_config(G_SLICE_CONFIG_ALWAYS_MALLOC, TRUE);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

}  // namespace tarnel::platform::linux_desktop
