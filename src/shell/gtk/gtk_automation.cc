/*
 * Answers line-based requests on a Unix socket, through which tests drive the running app and read
 * back its state. start() binds the socket and leaves a detached thread accepting; a connection
 * from the same user gets its own thread in serve_client, which passes lines one by one to
 * answer() and writes back one reply for each. Work on windows, the menu and page scripts is
 * carried to the main thread with on_main or post while the client's thread waits, whereas event
 * bursts and the simulated world run off it.
 */
#include "shell/gtk/gtk_automation.h"

#include <gtk/gtk.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <webkit2/webkit2.h>
// Xlib names a type Status; ours is the result type.
#undef Status

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/line_reader.h"
#include "shell/automation_request.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_window.h"
#include "shell/world_hook.h"

namespace tarnel::shell::gtk {

namespace {

using nlohmann::json;

// Scripts the tests send stay far below this; a client idle longer than the
// deadline loses its line.
constexpr size_t kMaxLine = 4 << 20;
constexpr auto kLineDeadline = std::chrono::minutes(10);

// MSG_NOSIGNAL turns a write to a client that hung up into an error; otherwise SIGPIPE would end
// the process by default. A send may take only part: if 6 of 10 bytes went, the next turn resumes
// at offset 6. On failure the rest is dropped without a report.
void send_line(int fd, std::string text) {
  text += "\n";
  size_t sent = 0;
  while (sent < text.size()) {
    ssize_t m = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (m < 0 && errno == EINTR) continue;
    if (m <= 0) break;
    sent += size_t(m);
  }
}

}  // namespace

std::unique_ptr<AutomationServer> AutomationServer::start(GtkApp& app, const std::string& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The `>=` keeps room for the terminating zero, which the copy below includes: with Linux's
  // 108-byte sun_path the longest path is 107.
  if (path.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "automation socket path too long\n");
    return nullptr;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // A socket file left by an earlier run would make bind fail with "address already in use".
  unlink(path.c_str());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The node is created as 0600 (0777 without 0177), so other users have no moment to connect
  // between bind and chmod. The mask belongs to the whole process, hence its return right after
  // bind.
  mode_t old = umask(0177);
  bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  umask(old);
  if (!bound || chmod(path.c_str(), 0600) != 0 || ::listen(fd, 4) != 0) {
    std::fprintf(stderr, "automation socket: %s\n", std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return nullptr;
  }
  std::unique_ptr<AutomationServer> server(new AutomationServer(app, fd));
  std::thread([self = server.get(), fd] {
    for (;;) {
      int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR) continue;
        return;
      }
      ucred cred{};
      socklen_t len = sizeof cred;
      // The kernel supplies these credentials, so the client cannot choose them. A different user,
      // root included, is dropped without a reply.
      if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
        close(client);
        continue;
      }
      try {
        std::thread([self, client] {
          try {
            self->serve_client(client);
          } catch (...) {
            // Out of memory at worst; the client loses its line, the process lives.
          }
          // Reached after a normal end and after an exception alike; the outer handler closes the
          // client only when this thread never began.
          close(client);
        }).detach();
      } catch (const std::system_error&) {
        close(client);  // no thread for it: the client sees the line close
      }
    }
  }).detach();
  return server;
}

AutomationServer::~AutomationServer() { ::close(fd_); }


// Lines are capped and each has a deadline, so a client that stalls or
// floods holds one thread for a while at most.
void AutomationServer::serve_client(int fd) {
  LineReader reader(fd, kMaxLine);
  for (;;) {
    // The deadline is taken afresh for each line, so it limits one wait and not the whole
    // connection.
    LineRead read = reader.next(Clock::now() + kLineDeadline);
    if (read.end != LineRead::End::Line) {
      if (read.end == LineRead::End::TooLong) send_line(fd, automation_error(nullptr, "request line too long"));
      return;
    }
    // Nothing may leave this thread: an exception would end the process.
    std::string reply;
    try {
      reply = answer(read.line);
    } catch (const std::exception& e) {
      // The request's id was local to answer(), so this reply carries null in its place.
      reply = automation_error(nullptr, e.what());
    } catch (...) {
      reply = automation_error(nullptr, "internal error");
    }
    send_line(fd, reply);
  }
}

std::string AutomationServer::answer(const std::string& line) {
  json id;
  // The id is handed in by reference so that the refusal of a bad request can still carry it; it
  // stays null if the parser sets none.
  auto request = parse_automation_request(line, id);
  if (!request) return automation_error(id, request.error());
  auto error = [&](const std::string& text) { return automation_error(id, text); };
  using Op = AutomationRequest::Op;
  if (request->op == Op::Windows) {
    auto list = app_.on_main<Result<json>>([this]() -> Result<json> {
      json out = json::array();
      for (const auto& w : app_.gtk_windows()) {
        if (!w->alive()) continue;
        auto pos = w->outer_position();
        auto size = w->inner_size();
        // Null and an empty array differ: `[]` is a region without rectangles. One at 10,20 sized
        // 300 by 40 becomes `[10,20,300,40]`.
        json region = nullptr;  // none: the whole window takes the pointer
        if (const auto& rects = w->input_region()) {
          region = json::array();
          for (const auto& r : *rects)
            region.push_back({r.position.x, r.position.y, r.size.width, r.size.height});
        }
        out.push_back({{"label", w->label()},
                       {"x", pos ? pos->x : 0},
                       {"y", pos ? pos->y : 0},
                       {"width", size ? size->width : 0},
                       {"height", size ? size->height : 0},
                       {"visible", bool(gtk_widget_get_visible(w->widget()))},
                       {"above", w->above()},
                       {"skipTaskbar", w->skip_taskbar()},
                       {"ignoreCursor", w->ignore_cursor()},
                       {"inputRegion", region},
                       {"xid", w->native_handle().value_or(0)}});
      }
      return out;
    });
    if (!list) return error(list.error());
    return automation_ok(id, *list);
  }
  if (request->op == Op::Emit) {
    // A burst of events from a worker thread, as the background threads send
    // them: the benchmark of the event rate a page can take.
    std::thread([this, event = request->event, payload = request->payload, count = request->count] {
      try {
        // The reply does not wait for this loop: success means the burst was started, and failed
        // emits go unreported.
        for (int i = 0; i < count; ++i) (void)app_.emit(event, payload);
      } catch (const std::exception& e) {
        std::fprintf(stderr, "automation emit: %s\n", e.what());
      }
    }).detach();
    return automation_ok(id, nullptr);
  }
  if (request->op == Op::Menu) {
    // A choice in the tray menu, as the menu delivers it to the listener.
    auto chosen = app_.on_main<Status>([this, menu_id = request->menu_id]() -> Status {
      app_.menu_event(menu_id);
      return ok();
    });
    if (!chosen) return error(chosen.error());
    return automation_ok(id, nullptr);
  }
  if (request->op == Op::Close) {
    // The same close request a window manager's close button makes.
    auto closed = app_.on_main<Status>([this, label = request->label]() -> Status {
      auto w = app_.gtk_window(label);
      if (!w || !w->alive()) return fail("no window " + label);
      // This only asks for the close, which GTK handles later from the main loop, so the reply may
      // arrive while the window still exists.
      gtk_window_close(GTK_WINDOW(w->widget()));
      return ok();
    });
    if (!closed) return error(closed.error());
    return automation_ok(id, nullptr);
  }
  if (request->op == Op::World) {
    // Answered once the change is made, so the test's next wait starts from it.
    auto world = app_.state().get<WorldHook>();
    if (!world || !world->apply || !world->facts) return error("this run has no simulated world");
    // An empty change only reads the facts.
    if (!request->change.empty())
      if (auto applied = world->apply(request->change); !applied) return error(applied.error());
    json facts = json::parse(world->facts(), nullptr, false);
    return automation_ok(id, facts.is_discarded() ? json(nullptr) : facts);
  }
  std::string label = request->label;
  // The script must be an expression: `1 + 1` gives the value 2. The newline keeps a trailing `//`
  // comment in it from swallowing the closing bracket.
  std::string body = "return (" + request->js + "\n);";
  // Shared, because a late script may still set it after this thread stopped waiting. If the
  // holders vanish without an answer, get() throws the future_error caught below.
  auto promise = std::make_shared<std::promise<Result<std::string>>>();
  auto future = promise->get_future();
  // Posted instead of run through on_main because the result arrives in a later main loop turn;
  // only this client's thread waits for it.
  auto posted = app_.post([this, label, body, promise] {
    auto w = app_.gtk_window(label);
    if (!w || !w->alive()) return promise->set_value(fail("no window " + label));
    // The C callback takes one plain pointer, so the shared_ptr is boxed; the callback's
    // unique_ptr frees the box on each return path.
    auto* holder = new std::shared_ptr<std::promise<Result<std::string>>>(promise);
    webkit_web_view_call_async_javascript_function(
        w->view(), body.c_str(), gssize(body.size()), nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer p) {
          std::unique_ptr<std::shared_ptr<std::promise<Result<std::string>>>> holder(
              static_cast<std::shared_ptr<std::promise<Result<std::string>>>*>(p));
          GError* err = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &err);
          if (!value) {
            std::string text = err ? err->message : "script failed";
            if (err) g_error_free(err);
            return (*holder)->set_value(fail(text));
          }
          std::string out = "null";
          // Undefined has no JSON form, so it is reported as null.
          if (!jsc_value_is_undefined(value)) {
            if (gchar* text = jsc_value_to_json(value, 0)) {
              out = text;
              g_free(text);
            }
          }
          g_object_unref(value);
          (*holder)->set_value(out);
        },
        holder);
  });
  if (!posted) return error(posted.error());
  // Timing out does not stop the script; it only ends the wait.
  if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) return error("timed out");
  Result<std::string> value;
  try {
    value = future.get();
  } catch (const std::future_error&) {
    return error("the event loop is gone");
  }
  if (!value) return error(value.error());
  json parsed = json::parse(*value, nullptr, false);
  return automation_ok(id, parsed.is_discarded() ? json(nullptr) : parsed);
}

}  // namespace tarnel::shell::gtk
