#include "shell/gtk/engine_environment.h"

#include <glib.h>

namespace tarnel::shell::gtk {

void tune_engine_environment() {
  // Layers are painted on the CPU: Skia's GPU painters keep a GL context and
  // caches per painting thread, far more memory than our few small layers
  // cost to paint. Compositing stays on the GPU.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);

  // Fixed mmap and trim thresholds give a large freed block back at once,
  // instead of glibc raising them after each large free and keeping a closed
  // view's memory; two arenas, not one per painting thread, each with its
  // own holes. Our other children inherit it too, which changes only where
  // their blocks live.
  g_setenv("GLIBC_TUNABLES", "glibc.malloc.trim_threshold=131072:glibc.malloc.mmap_threshold=131072:glibc.malloc.arena_max=2", FALSE);

  // The script engine collects the whole heap (a generational collector
  // left a closed view's elements alive for dozens of opens, since nothing
  // collects while the page idles), with one marking thread for a small
  // heap, and runs code without the optimising tiers, whose compiled code
  // it kept.
  g_setenv("JSC_useGenerationalGC", "0", FALSE);
  g_setenv("JSC_numberOfGCMarkers", "1", FALSE);
  g_setenv("JSC_useDFGJIT", "0", FALSE);
}

}  // namespace tarnel::shell::gtk
