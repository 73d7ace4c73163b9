#pragma once
// Writing files without ever leaving a user's file half-written or
// replacing one by accident.
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace tarnel {

// Replaces `target` whole with `bytes`: a reader sees the old or the new
// contents, never a mix. The bytes go to a temporary file in the same folder
// (`temp` when given, else a fresh unique name), are flushed to disk, and the
// temporary is renamed over the target. On failure the target is untouched
// and the error is the OS error's text; a generated temporary is removed, a
// named one is left as it is.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes,
                         const std::optional<std::filesystem::path>& temp = std::nullopt);

// Creates `path` holding `bytes` only when nothing exists there yet (O_EXCL,
// symlinks included). A clash answers std::errc::file_exists and leaves the
// existing file alone; after any other failure the new file is removed.
std::error_code create_new_file(const std::filesystem::path& path, std::string_view bytes);

// Moves `from` to `to` only when `to` does not exist (std::errc::file_exists
// otherwise).
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tarnel
