// The settings WebKit's processes start with, for a small page that stays
// open all day: how its layers are painted, how the C library's allocator
// keeps what they free, and how the page's script engine collects and
// compiles (what each changed, measured, is in docs/engine-notes.md); where
// GTK keeps its settings; and the display the toolkit opens
// (gtk/session_choice.h). They are
// made on the process environment, which the web processes inherit, by the
// run function's one environment step; the programs we run for the user
// never get them.
#include <cstdlib>

#include "shell/desktop.h"
#include "shell/gtk/page_sweep.h"
#include "shell/gtk/session_choice.h"

namespace tarnel::shell {

// Each only where the user did not set it.
std::vector<EnvironmentSetting> desktop_shell_environment() {
  std::vector<EnvironmentSetting> out;
  // Layers are painted on the CPU: Skia's GPU painters keep a GL context and
  // caches per painting thread, far more memory than our few small layers
  // cost to paint. Compositing stays on the GPU.
  out.push_back({"WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", true});

  // Fixed mmap and trim thresholds give a large freed block back at once,
  // instead of glibc raising them after each large free and keeping a closed
  // view's memory; two arenas, not one per painting thread, each with its
  // own holes. The web processes' alone: the programs we run never get it.
  out.push_back({"GLIBC_TUNABLES", "glibc.malloc.trim_threshold=131072:glibc.malloc.mmap_threshold=131072:glibc.malloc.arena_max=2", true});

  // The script engine collects the whole heap (a generational collector
  // left a closed view's elements alive for dozens of opens, since nothing
  // collects while the page idles), with one marking thread for a small
  // heap, and runs code without the optimising tiers, whose compiled code
  // it kept.
  out.push_back({"JSC_useGenerationalGC", "0", true});
  out.push_back({"JSC_numberOfGCMarkers", "1", true});
  out.push_back({"JSC_useDFGJIT", "0", true});

  // Where WebKit draws without compositing, nothing of ours draws with GL:
  // GDK's own GL stays off, and opening the display no longer loads the GL
  // driver (about 50 ms of the start with Mesa's software one). With
  // compositing it stays, for the view may draw the page's frames with it.
  if (gtk::webkit_draws_without_compositing(std::getenv("WEBKIT_DISABLE_COMPOSITING_MODE")))
    out.push_back({"GDK_GL", "disable", true});

  // The display chosen for this session (gtk/session_choice.h), over a
  // GDK_BACKEND of the user's session ("wayland,x11"), which would win over
  // the shell's choice; the programs we run get the user's value.
  out.push_back({"GDK_BACKEND", gdk_backend_of(gtk::session_at_start().backend), false});
  // GTK's settings (the folder dialog's view) are kept in memory for the
  // run. The desktop's settings backend would take GLib's shared session
  // connection at the dialog's first opening and keep it for the life of
  // the process, so that a connection whose read buffer a peer's message
  // grew could never be renewed. The programs we run get the user's own.
  out.push_back({"GSETTINGS_BACKEND", "memory", true});
  return out;
}

}  // namespace tarnel::shell
