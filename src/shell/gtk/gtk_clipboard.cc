/*
 * Puts files or text on the desktop's CLIPBOARD selection through GTK. For files nothing is
 * rendered up front: set_clipboard_files hands GTK a table of targets and a heap-allocated
 * ClipboardFiles, and get_files turns that into bytes when a paste asks for one target. GTK then
 * owns the lifetime of that data through clear_files, which runs when the contents are replaced.
 * Plain text goes straight to GTK, which keeps its own copy.
 */
#include "shell/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <cctype>

#include <fmt/format.h>

namespace tarnel::shell::gtk {

namespace {

// These numbers are registered with each target and come back as get_files' info argument, so both
// places must agree.
enum Target : guint { kUriList, kGnome, kKdeCut, kText };

struct ClipboardFiles {
  std::vector<std::string> uris;
  std::string paths_text;
  bool cut = false;
};

void get_files(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  auto* files = static_cast<ClipboardFiles*>(data);
  std::string bytes;
  switch (info) {
    case kUriList: bytes = uri_list(files->uris); break;
    case kGnome: bytes = gnome_copied_files(files->uris, files->cut); break;
    case kKdeCut: bytes.assign(1, files->cut ? '1' : '0'); break;
    // kText covers several text targets; GTK converts the paths to the one requested.
    default:
      gtk_selection_data_set_text(selection, files->paths_text.c_str(), int(files->paths_text.size()));
      return;
  }
  gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                         reinterpret_cast<const guchar*>(bytes.data()), int(bytes.size()));
}

void clear_files(GtkClipboard*, gpointer data) { delete static_cast<ClipboardFiles*>(data); }

}  // namespace

std::string file_uri(const std::filesystem::path& path) {
  std::string out = "file://";
  for (unsigned char c : path.native()) {
    // The unsigned char keeps bytes above 127 valid for isalnum and two hex digits long: "ü" is C3
    // BC and becomes %C3%BC.
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') out.push_back(char(c));
    else out += fmt::format("%{:02X}", c);
  }
  return out;
}

std::string gnome_copied_files(const std::vector<std::string>& uris, bool cut) {
  std::string out = cut ? "cut" : "copy";
  for (const auto& u : uris) out += "\n" + u;
  return out;
}

std::string uri_list(const std::vector<std::string>& uris) {
  std::string out;
  for (const auto& u : uris) out += u + "\r\n";
  return out;
}

Status set_clipboard_files(const std::vector<std::filesystem::path>& paths, bool cut) {
  auto* files = new ClipboardFiles;
  files->cut = cut;
  for (const auto& p : paths) {
    files->uris.push_back(file_uri(p));
    if (!files->paths_text.empty()) files->paths_text += "\n";
    files->paths_text += p.native();
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add(list, gdk_atom_intern_static_string("text/uri-list"), 0, kUriList);
  gtk_target_list_add(list, gdk_atom_intern_static_string("x-special/gnome-copied-files"), 0, kGnome);
  // Offered for a cut only, so a copy shows no such target at all.
  if (cut) gtk_target_list_add(list, gdk_atom_intern_static_string("application/x-kde-cutselection"), 0, kKdeCut);
  gtk_target_list_add_text_targets(list, kText);
  gint n = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
  gtk_target_list_unref(list);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gboolean taken = gtk_clipboard_set_with_data(clipboard, targets, guint(n), get_files, clear_files, files);
  gtk_target_table_free(targets, n);
  // GTK ignores both callbacks when it fails, so clear_files will not run and the data is freed
  // here.
  if (!taken) {
    delete files;
    return fail("the clipboard could not be taken");
  }
  return ok();
}

Status set_clipboard_text(const std::string& text) {
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), text.c_str(), int(text.size()));
  return ok();
}

}  // namespace tarnel::shell::gtk
