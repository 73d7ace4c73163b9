#pragma once
// Modules of our own that the executable opens on first use, so that an idle
// process never maps the libraries only they need. A module sits in the
// executable's own folder (installed with it) and is opened by its full path:
// never from a search path, never when a link or someone else's write could
// have put other code there. It exports one C function that returns a table
// of functions; the caller checks the table's version and size.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tarnel {

// The path of `name` in the executable's own folder (links resolved).
Result<std::filesystem::path> beside_executable(std::string_view name);

// Opens the module at `path` and returns what its function `entry` returns
// (null is an error). The module stays loaded for the life of the process.
// The error text is "<path>: <why>".
Result<const void*> open_own_module(const std::filesystem::path& path, const char* entry);

}  // namespace tarnel
