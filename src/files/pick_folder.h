#pragma once
// `file_pick_folder`: the system's folder dialog over the calling window,
// opened in the folder that holds the first pending item.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "files/file_message.h"
#include "shell/shell.h"

namespace tarnel::files {

inline constexpr std::string_view kPickFolderTitle = "Select folder";

// The folder the dialog opens in: the parent of `start` when it is a folder
// now (links followed); none otherwise. `start` itself never, even when it
// is a folder.
std::optional<std::filesystem::path> picker_start_folder(const std::optional<std::string>& start);

// Blocks until the user answers: call it on a blocking worker. The chosen
// folder as text, or none when the user cancelled.
FileResult<std::optional<std::string>> file_pick_folder(shell::App& app, std::shared_ptr<shell::Window> parent,
                                                        const std::optional<std::string>& title,
                                                        const std::optional<std::string>& start);

}  // namespace tarnel::files
