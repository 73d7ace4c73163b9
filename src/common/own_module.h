#pragma once
// Modules of our own that the executable opens on first use, so that an idle
// process never maps the libraries only they need, and small programs of our
// own that it runs. A module sits in the
// executable's own folder (installed with it) and is opened by its full path:
// never from a search path, never when a link or someone else's write could
// have put other code there. It exports one C function that returns a table
// of functions; the caller checks the table's version and size.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tarnel {

// The path of `name` in the executable's own folder (links resolved).
Result<std::filesystem::path> beside_executable(std::string_view name);

// The path of the program `name` of our own in the executable's folder,
// checked as a module is before we run it with our rights.
Result<std::filesystem::path> own_program(std::string_view name);

// Opens the module at `path` and returns what its function `entry` returns
// (null is an error). The module stays loaded for the life of the process.
// The error text is "<path>: <why>".
Result<const void*> open_own_module(const std::filesystem::path& path, const char* entry);

// The same, for a module whose table starts with its `version` and `size`:
// a module left over from another build is refused (and stays loaded, unused:
// it may have run its own set-up already).
template <typename Table>
Result<const Table*> open_own_table(const std::filesystem::path& path, const char* entry, uint32_t version) {
  auto opened = open_own_module(path, entry);
  if (!opened) return fail(opened.error());
  const auto* table = static_cast<const Table*>(*opened);
  if (table->version != version || table->size != sizeof(Table))
    return fail(path.string() + ": built for another version");
  return table;
}

}  // namespace tarnel
