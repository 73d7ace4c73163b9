#pragma once
// Writing files without ever leaving a user's file half-written or
// replacing one by accident.
#include <filesystem>
#include <cstddef>
#include <string_view>
#include <system_error>

#include "common/result.h"

namespace tarnel {

// Replaces `target` whole with `bytes`: a reader sees the old or the new
// contents, never a mix. The bytes go to a temporary file of a fresh name in
// the same folder, created exclusively (so never through a link planted
// there, nor into a pipe), are flushed to disk, and the temporary is renamed
// over the target. On failure the target is untouched, the temporary is
// removed and the error is the OS error's text.
Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes);

// The temporaries write_file_atomic names for `target`: ".<name>.tmp-<16 hex>".
bool is_temporary_of(const std::filesystem::path& target, std::string_view file_name);

// Removes the temporaries that interrupted writes of `target` left behind
// (regular files only; links and anything else stay). For the start of the
// single instance, when no write of ours is under way. Returns how many went.
size_t remove_stale_temporaries(const std::filesystem::path& target);

// Moves an unusable `path` aside by a rename, which needs no read access:
// to "<name>.bad", or "<name>.bad.2", ".3"... when taken, never replacing an
// earlier one. The new path, or the OS error's text.
Result<std::filesystem::path> move_aside(const std::filesystem::path& path);

// Creates `path` holding `bytes` only when nothing exists there yet (O_EXCL,
// symlinks included). A clash answers std::errc::file_exists and leaves the
// existing file alone; after any other failure the new file is removed.
std::error_code create_new_file(const std::filesystem::path& path, std::string_view bytes);

// Moves `from` to `to` only when `to` does not exist (std::errc::file_exists
// otherwise).
std::error_code rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace tarnel
