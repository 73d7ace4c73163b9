#pragma once
// GLib before 2.76 hands out its small blocks (every GVariant, GBytes and
// hash-table node) from its slice allocator, which keeps each block it ever
// held for reuse and never returns it: one D-Bus message of a few million
// short strings, parsed and freed, would hold a gigabyte for the rest of the
// process's life. Told so by G_SLICE=always-malloc, GLib takes them from
// malloc instead, which gives memory back (dbus.h returns it after a large
// message). GLib reads the variable once, when the library starts, before
// main: a process that lacks it starts itself again with it.
namespace tarnel::platform::linux_desktop {

inline constexpr const char* kGlibSliceVariable = "G_SLICE";
inline constexpr const char* kGlibOnMalloc = "always-malloc";

// Returns when GLib takes its blocks from malloc, when G_SLICE already says
// something else (a developer's choice), or when the process cannot start
// itself again; otherwise execs the same program with the same arguments
// and G_SLICE=always-malloc, and does not return. Call it first thing, on
// the only thread.
void run_glib_on_malloc();

}  // namespace tarnel::platform::linux_desktop
