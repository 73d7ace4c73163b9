// A file-drag source for the end-to-end tests: a small undecorated window at
// a given place that offers the files named on its command line as
// text/uri-list when dragged (xdotool drives the pointer). Once it is shown
// it prints "ready" on stdout, and "sent" each time a drop took the files.
// It also tells what reaches it from the pointer, for tests that check what
// lies above it lets the pointer through: "press N" for a press of button N,
// and "received" for files dropped on it.
//
// With --text it offers the words given as text/plain instead of files.
//
//   tarnel_drag_source [--text] X Y FILE-OR-WORD...
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_uris;
std::string g_text;  // offered instead of files when set

void on_drag_data_get(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  if (!g_text.empty()) {
    gtk_selection_data_set_text(data, g_text.c_str(), -1);
    std::puts("sent");
    std::fflush(stdout);
    return;
  }
  std::vector<gchar*> uris;
  for (auto& u : g_uris) uris.push_back(u.data());
  uris.push_back(nullptr);
  gtk_selection_data_set_uris(data, uris.data());
  std::puts("sent");
  std::fflush(stdout);
}

gboolean on_press(GtkWidget*, GdkEventButton* event, gpointer) {
  std::printf("press %u\n", event->button);
  std::fflush(stdout);
  return FALSE;  // the drag source still sees it
}

void on_drag_data_received(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData*, guint, guint time,
                           gpointer) {
  std::puts("received");
  std::fflush(stdout);
  gtk_drag_finish(context, TRUE, FALSE, time);
}

gboolean on_mapped(GtkWidget*, GdkEvent*, gpointer) {
  std::puts("ready");
  std::fflush(stdout);
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  const bool text = argc > 1 && std::string(argv[1]) == "--text";
  if (text) {
    --argc;
    ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s [--text] X Y FILE-OR-WORD...\n", argv[0]);
    return 2;
  }
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  for (int i = 3; i < argc && text; ++i) {
    if (!g_text.empty()) g_text += ' ';
    g_text += argv[i];
  }
  for (int i = 3; i < argc && !text; ++i) {
    GError* err = nullptr;
    gchar* uri = g_filename_to_uri(argv[i], nullptr, &err);
    if (!uri) {
      std::fprintf(stderr, "%s: %s\n", argv[i], err->message);
      g_error_free(err);
      return 2;
    }
    g_uris.emplace_back(uri);
    g_free(uri);
  }

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), 120, 120);
  gtk_window_move(GTK_WINDOW(window), x, y);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(box), gtk_label_new("files"));
  gtk_container_add(GTK_CONTAINER(window), box);

  GtkTargetEntry target{const_cast<gchar*>("text/uri-list"), 0, 0};
  GtkTargetEntry plain{const_cast<gchar*>("text/plain"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, text ? &plain : &target, 1,
                      GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_MOVE));
  g_signal_connect(box, "drag-data-get", G_CALLBACK(on_drag_data_get), nullptr);
  g_signal_connect(box, "button-press-event", G_CALLBACK(on_press), nullptr);
  gtk_drag_dest_set(box, GtkDestDefaults(GTK_DEST_DEFAULT_MOTION | GTK_DEST_DEFAULT_HIGHLIGHT | GTK_DEST_DEFAULT_DROP),
                    &target, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-received", G_CALLBACK(on_drag_data_received), nullptr);
  g_signal_connect(window, "map-event", G_CALLBACK(on_mapped), nullptr);

  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
