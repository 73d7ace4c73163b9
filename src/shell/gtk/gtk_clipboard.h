#pragma once
// Files and text on the desktop's clipboard. File lists carry the targets
// file managers paste from: "text/uri-list", GNOME's
// "x-special/gnome-copied-files" (whose first line says copy or cut), KDE's
// "application/x-kde-cutselection" for a cut, and the paths as plain text.
// Main thread only; the clipboard keeps the data while the program runs.
#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::shell::gtk {

// file:// URIs of absolute paths, bytes outside the URI's unreserved set and
// "/" escaped.
std::string file_uri(const std::filesystem::path& path);
// "copy\nURI\nURI" or "cut\nURI...", no trailing line feed.
std::string gnome_copied_files(const std::vector<std::string>& uris, bool cut);
// Each URI followed by CR LF.
std::string uri_list(const std::vector<std::string>& uris);

Status set_clipboard_files(const std::vector<std::filesystem::path>& paths, bool cut);
Status set_clipboard_text(const std::string& text);

}  // namespace tarnel::shell::gtk
