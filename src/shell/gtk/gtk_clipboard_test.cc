/*
 * Checks the text formats by themselves, then the clipboard as a pasting program would see it. The
 * second test needs a GTK display on Xvfb and is skipped without one. It sets the clipboard three
 * times in a row, a cut, a copy and a text, and reads back through contents and targets, so each
 * step also shows that the earlier offer was replaced.
 */
#include "shell/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

#include "shell/gtk/test_gtk_display.h"

namespace tarnel::shell::gtk {
namespace {

TEST(GtkClipboard, Texts) {
  EXPECT_EQ(file_uri("/home/me/a b/ü#.txt"), "file:///home/me/a%20b/%C3%BC%23.txt");
  EXPECT_EQ(gnome_copied_files({"file:///a", "file:///b"}, true), "cut\nfile:///a\nfile:///b");
  EXPECT_EQ(gnome_copied_files({"file:///a"}, false), "copy\nfile:///a");
  EXPECT_EQ(uri_list({"file:///a", "file:///b"}), "file:///a\r\nfile:///b\r\n");
}

// Fetches one target's bytes, waiting for the answer; the wait runs the main loop, so get_files
// can answer from this same process.
std::string contents(const char* target) {
  GtkSelectionData* data =
      gtk_clipboard_wait_for_contents(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), gdk_atom_intern(target, FALSE));
  // A marker distinct from an empty string, so a refused target and an empty one read differently.
  if (data == nullptr) return "<none>";
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
  // GTK reports a negative length for a failed retrieval, which is clamped to an empty string.
  std::string out(reinterpret_cast<const char*>(bytes), size_t(std::max(length, 0)));
  gtk_selection_data_free(data);
  return out;
}

std::vector<std::string> targets() {
  GdkAtom* atoms = nullptr;
  gint n = 0;
  std::vector<std::string> out;
  if (!gtk_clipboard_wait_for_targets(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &atoms, &n)) return out;
  for (gint i = 0; i < n; ++i) {
    gchar* name = gdk_atom_name(atoms[i]);
    out.push_back(name);
    // gdk_atom_name returns a newly allocated string, which is freed once copied.
    g_free(name);
  }
  g_free(atoms);
  return out;
}

TEST(GtkClipboard, FileManagersReadTheFilesBack) {
  tarnel::testing::ScopedEnvironment env;
  auto gtk = testing::start_gtk_on_xvfb(env);
  if (!gtk.server) GTEST_SKIP() << "no Xvfb to run";
  ASSERT_TRUE(gtk.started);

  ASSERT_TRUE(set_clipboard_files({"/tmp/a b.txt", "/tmp/c"}, true));
  auto offered = targets();
  for (const char* t : {"text/uri-list", "x-special/gnome-copied-files", "application/x-kde-cutselection", "UTF8_STRING"})
    EXPECT_NE(std::find(offered.begin(), offered.end(), t), offered.end()) << t;
  EXPECT_EQ(contents("text/uri-list"), "file:///tmp/a%20b.txt\r\nfile:///tmp/c\r\n");
  EXPECT_EQ(contents("x-special/gnome-copied-files"), "cut\nfile:///tmp/a%20b.txt\nfile:///tmp/c");
  EXPECT_EQ(contents("application/x-kde-cutselection"), "1");
  EXPECT_EQ(contents("UTF8_STRING"), "/tmp/a b.txt\n/tmp/c");

  // A copy after a cut: the first line changes and the KDE cut target must be gone from the new
  // offer.
  ASSERT_TRUE(set_clipboard_files({"/tmp/a"}, false));
  EXPECT_EQ(contents("x-special/gnome-copied-files"), "copy\nfile:///tmp/a");
  offered = targets();
  EXPECT_EQ(std::find(offered.begin(), offered.end(), "application/x-kde-cutselection"), offered.end());

  ASSERT_TRUE(set_clipboard_text("/x/1\n/x/2"));
  EXPECT_EQ(contents("UTF8_STRING"), "/x/1\n/x/2");
}

}  // namespace
}  // namespace tarnel::shell::gtk
