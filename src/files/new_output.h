#pragma once
// Writes a tool's product beside its source without ever replacing a file
// or leaving a half-written one under a user-visible name: the bytes go to a
// fresh exclusive temporary in the folder, which is then renamed without
// replace onto the first candidate name that is free at that moment.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "common/result.h"

namespace tarnel::files {

// candidate(n) for n = 0 .. last_n is tried in order. `write` fills the
// temporary through its descriptor and reports the encoder's error text.
// On any failure the temporary is removed and nothing else is touched; an
// OS failure's error is its OS error text.
Result<std::filesystem::path> publish_new_file(const std::filesystem::path& folder,
                                               const std::function<std::filesystem::path(uint64_t)>& candidate,
                                               uint64_t last_n, const std::function<Status(int fd)>& write);

}  // namespace tarnel::files
