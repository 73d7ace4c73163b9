#pragma once
// The user's temporary folder: private to the user, never a fixed name in
// the shared /tmp that someone else could have made first.
#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace tarnel {

// $XDG_RUNTIME_DIR/<identifier>, or, without a runtime folder, the system's
// temporary folder's "<identifier>-<uid>". Created with mode 0700 when
// missing; refused unless it is a real folder (not a link) owned by this
// user that nobody else may enter.
Result<std::filesystem::path> user_temp_dir(std::string_view identifier);

// `dir`, created with mode 0700 when missing; refused unless it is a real
// folder (not a link) owned by this user that nobody else may enter.
Result<std::filesystem::path> private_folder(const std::filesystem::path& dir);

}  // namespace tarnel
