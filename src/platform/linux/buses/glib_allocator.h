#pragma once
// GLib before 2.76 hands out its small blocks (every GVariant, GBytes and
// hash-table node) from its slice allocator, which keeps each block it ever
// held for reuse and never returns it: one D-Bus message of a few million
// short strings, parsed and freed, would hold a gigabyte for the rest of the
// process's life. Told to take them from malloc instead, GLib gives memory
// back (dbus.h returns it after a large message). GLib settles its allocator
// as the library starts, before main, so it is told from the executable's
// pre-initialisers, which run before any library's (docs/engine-notes.md).
// Nothing goes through the environment: the programs we run and the web
// processes keep their own allocator.
namespace tarnel::platform::linux_desktop {

// Tells GLib to take its small blocks from malloc, where it still has its
// slice allocator. Has the signature of a pre-initialiser; an executable
// lists it in its .preinit_array with TARNEL_GLIB_BLOCKS_FROM_MALLOC.
void glib_blocks_from_malloc(int argc, char** argv, char** envp);

}  // namespace tarnel::platform::linux_desktop

// Runs glib_blocks_from_malloc before any library of the executable that
// says it starts: once, in one of its own units.
#define TARNEL_GLIB_BLOCKS_FROM_MALLOC                                                                    \
  [[gnu::used, gnu::section(".preinit_array")]] static void (*tarnel_glib_blocks_from_malloc)(int, char**, \
                                                                                               char**) =   \
      &::tarnel::platform::linux_desktop::glib_blocks_from_malloc
