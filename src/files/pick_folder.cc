/*
 * Opens the folder dialog and reports one of three outcomes: an error, no choice, or the chosen
 * path as text. The starting folder is worked out from the item's path first and is optional: when
 * none is found, the dialog is opened all the same.
 */
#include "files/pick_folder.h"

#include <sys/stat.h>

namespace tarnel::files {

namespace fs = std::filesystem;

std::optional<fs::path> picker_start_folder(const std::optional<std::string>& start) {
  if (!start) return std::nullopt;
  fs::path parent = fs::path(*start).parent_path();
  // A bare name such as "a.jpg" has an empty parent path, and stat fails on an empty path, so the
  // current directory stands in for it.
  if (parent.empty()) parent = ".";
  struct stat st {};
  if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
  return parent;
}

FileResult<std::optional<std::string>> file_pick_folder(shell::App& app, std::shared_ptr<shell::Window> parent,
                                                        const std::optional<std::string>& title,
                                                        const std::optional<std::string>& start) {
  auto chosen = app.pick_folder(std::move(parent), picker_start_folder(start),
                                title.value_or(std::string(kPickFolderTitle)));
  if (!chosen) return detail_error(chosen.error());
  if (!*chosen) return std::optional<std::string>();
  return std::optional<std::string>(path_text(**chosen));
}

}  // namespace tarnel::files
