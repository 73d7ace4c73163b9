#pragma once
// The freedesktop.org Trash: an item moves to "files/" of a trash folder
// beside a ".trashinfo" record of where it came from, so any file manager can
// list and restore it. The home trash ($XDG_DATA_HOME/Trash) takes items of
// its own file system; items elsewhere go to their volume's trash
// ($topdir/.Trash/$uid when the administrator made .Trash sticky, else
// $topdir/.Trash-$uid). An item is only ever moved by a rename: when that is
// not possible the item stays and the call fails; nothing is deleted.
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_message.h"

namespace tarnel::files {

struct TrashPlaces {
  std::filesystem::path home_trash;  // $XDG_DATA_HOME/Trash
  unsigned uid = 0;
};
TrashPlaces user_trash_places();

// Moves each item in order; the first that cannot go ends the call (earlier
// ones are in the trash). An item is a link itself, never what it points to.
FileStatus trash_items(const std::vector<std::filesystem::path>& items, const TrashPlaces& places);

// The Path= value: bytes outside the URI's unreserved set and "/" as %XX.
std::string trash_path_escape(std::string_view path);
std::string trash_path_unescape(std::string_view text);
// "[Trash Info]\nPath=...\nDeletionDate=YYYY-MM-DDThh:mm:ss\n" (local time).
std::string trash_info_text(std::string_view path, std::time_t deleted);

}  // namespace tarnel::files
