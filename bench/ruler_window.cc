// The ruler the idle and bridge figures are read against: a bare WebKitGTK
// window with an empty page, built as our own windows are (undecorated, kept
// above, one web view) but with none of the program behind it.
//
//   ruler_window                 shows the window until it is ended
//   ruler_window --windows N     shows N such windows, each with its own web
//                                view (as the program's windows are), for
//                                the memory figures of several windows
//   ruler_window --script FILE   also runs FILE's expression in the page once
//                                it has loaded, prints its JSON value on one
//                                line and ends
//   ruler_window --serve         once the page has loaded, prints {"ready":true}
//                                and then runs each line of standard input as
//                                an expression, printing each value on a line,
//                                in turn; ends when the input ends (with
//                                --windows, "ready" once every page has
//                                loaded, and expressions run in the first)
//
// The page can echo through the native side as the program's bridge does:
// `window.webkit.messageHandlers.echo.postMessage(text)` is answered by an
// evaluated script calling `window.__echo(text)`.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Ruler {
  WebKitWebView* view = nullptr;  // the first window's: scripts run there
  int windows = 1;
  int loaded = 0;
  std::string script;
  bool ran = false;
  bool serve = false;
  GIOChannel* input = nullptr;
};

void run_expression(Ruler* ruler, const std::string& expression);

void on_echo(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  auto* ruler = static_cast<Ruler*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* json = jsc_value_to_json(value, 0);
  // The text goes back as a JSON literal: a string stays a string.
  std::string script = std::string("window.__echo(") + (json ? json : "null") + ")";
  g_free(json);
  webkit_web_view_evaluate_javascript(ruler->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data);

// In serve mode the next line is read only once this one has answered: one
// expression runs at a time, as the benchmark's rounds take turns.
void listen_for_input(Ruler* ruler) {
  g_io_add_watch(ruler->input, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR), on_input, ruler);
}

void on_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* ruler = static_cast<Ruler*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (!value) {
    std::fprintf(stderr, "ruler: the script failed: %s\n", error ? error->message : "?");
    if (error) g_error_free(error);
    if (!ruler->serve) return gtk_main_quit();
    std::printf("{\"error\":true}\n");
    std::fflush(stdout);
    listen_for_input(ruler);
    return;
  }
  char* json = jsc_value_to_json(value, 0);
  std::printf("%s\n", json ? json : "null");
  std::fflush(stdout);
  g_free(json);
  g_object_unref(value);
  if (ruler->serve)
    listen_for_input(ruler);
  else
    gtk_main_quit();
}

gboolean on_input(GIOChannel* channel, GIOCondition, gpointer data) {
  auto* ruler = static_cast<Ruler*>(data);
  gchar* line = nullptr;
  gsize length = 0;
  GIOStatus status = g_io_channel_read_line(channel, &line, &length, nullptr, nullptr);
  if (status == G_IO_STATUS_AGAIN) return G_SOURCE_CONTINUE;
  if (status != G_IO_STATUS_NORMAL || !line) {
    g_free(line);
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  std::string expression(line, length);
  g_free(line);
  run_expression(ruler, expression);
  return G_SOURCE_REMOVE;
}

void run_expression(Ruler* ruler, const std::string& expression) {
  // Wrapped so that a promise is awaited and its value returned.
  webkit_web_view_call_async_javascript_function(ruler->view, ("return await (" + expression + ");").c_str(), -1,
                                                  nullptr, nullptr, nullptr, nullptr, on_done, ruler);
}

void on_load(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* ruler = static_cast<Ruler*>(data);
  if (event != WEBKIT_LOAD_FINISHED || ruler->ran) return;
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load), data);
  if (++ruler->loaded < ruler->windows) return;
  if (ruler->serve) {
    ruler->ran = true;
    std::printf("{\"ready\":true}\n");
    std::fflush(stdout);
    listen_for_input(ruler);
    return;
  }
  if (ruler->script.empty()) return;
  ruler->ran = true;
  run_expression(ruler, ruler->script);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  Ruler ruler;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--serve") == 0) {
      ruler.serve = true;
      ruler.input = g_io_channel_unix_new(0);
    } else if (std::strcmp(argv[i], "--script") == 0 && i + 1 < argc) {
      std::ifstream in(argv[++i]);
      std::stringstream text;
      text << in.rdbuf();
      ruler.script = text.str();
      if (ruler.script.empty()) {
        std::fprintf(stderr, "ruler: no script in %s\n", argv[i]);
        return 2;
      }
    } else if (std::strcmp(argv[i], "--windows") == 0 && i + 1 < argc) {
      ruler.windows = std::atoi(argv[++i]);
      if (ruler.windows < 1 || ruler.windows > 8) {
        std::fprintf(stderr, "ruler: --windows takes 1 to 8\n");
        return 2;
      }
    }
  }

  for (int i = 0; i < ruler.windows; ++i) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "ruler");
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_default_size(GTK_WINDOW(window), 600, 200);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "echo");
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_user_content_manager(content));
    if (i == 0) {
      ruler.view = view;
      g_signal_connect(content, "script-message-received::echo", G_CALLBACK(on_echo), &ruler);
    }
    g_object_unref(content);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load), &ruler);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    webkit_web_view_load_html(view, "<!doctype html><html><head><title>ruler</title></head><body></body></html>",
                              "about:blank");
    gtk_widget_show_all(window);
  }
  gtk_main();
  return 0;
}
