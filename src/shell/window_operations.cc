/*
 * Answers the pages' questions about windows, web views and the app as JSON text.
 * run_window_operation offers the full command name to app_level first, which needs no window;
 * failing that it strips the prefix, looks the rest up in one of two tables and runs the entry on
 * the window that target picks. Results travel as Result<json>, so a failed shell call reaches the
 * page as its own error text. The name is matched before the window is looked up, so an unknown
 * command returns false unanswered even when its label names no window.
 */
#include "shell/window_operations.h"

#include <functional>
#include <map>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/command_args.h"
#include "shell/shell.h"

namespace tarnel::shell {

namespace {

using nlohmann::json;

json position_json(PhysicalPosition p) { return {{"x", p.x}, {"y", p.y}}; }
json size_json(PhysicalSize s) { return {{"width", s.width}, {"height", s.height}}; }

// No monitor is a successful answer of JSON null, not an error.
json monitor_json(const std::optional<Monitor>& m) {
  if (!m) return nullptr;
  return {{"name", m->name},
          {"position", position_json(m->position)},
          {"size", size_json(m->size)},
          {"workArea", {{"position", position_json(m->work_area.position)}, {"size", size_json(m->work_area.size)}}},
          {"scaleFactor", m->scale_factor}};
}

json theme_json(std::optional<Theme> theme) {
  if (!theme) return nullptr;
  return *theme == Theme::Dark ? "dark" : "light";
}

// The converter runs only on a value; an error passes through with its text unchanged. The
// parentheses in json(...) matter: with braces the library's initializer-list constructor could
// wrap the value in an array.
template <typename T, typename F>
Result<json> map(Result<T> value, F&& to_json) {
  if (!value) return fail(value.error());
  return json(to_json(*value));
}

// Asks the window for its facts on each call, so two queries in a row need not describe the same
// moment. The function type makes pick return json, which is how a lambda's plain bool or string
// is converted.
Result<json> from_facts(Window& w, const std::function<json(const WindowFacts&)>& pick) {
  return map(w.facts(), pick);
}

// An operation with nothing to report resolves with null.
Result<json> done(Status status) {
  if (!status) return fail(status.error());
  return json(nullptr);
}

using WindowQuery = std::function<Result<json>(Window&)>;

// The window facility's operations on one window, by name.
const std::map<std::string_view, WindowQuery, std::less<>>& window_queries() {
  // Built once, on the first call. The keys are views of string literals, which live as long as
  // the program; a key made from a temporary string would dangle.
  static const std::map<std::string_view, WindowQuery, std::less<>> kQueries = {
      {"scale_factor", [](Window& w) { return map(w.scale_factor(), [](double s) { return s; }); }},
      {"inner_position", [](Window& w) { return from_facts(w, [](auto& f) { return position_json(f.inner_position); }); }},
      {"outer_position", [](Window& w) { return map(w.outer_position(), position_json); }},
      {"inner_size", [](Window& w) { return map(w.inner_size(), size_json); }},
      {"outer_size", [](Window& w) { return map(w.outer_size(), size_json); }},
      {"is_fullscreen", [](Window& w) { return from_facts(w, [](auto& f) { return f.fullscreen; }); }},
      {"is_minimized", [](Window& w) { return map(w.is_minimized(), [](bool b) { return b; }); }},
      {"is_maximized", [](Window& w) { return from_facts(w, [](auto& f) { return f.maximized; }); }},
      {"is_focused", [](Window& w) { return from_facts(w, [](auto& f) { return f.focused; }); }},
      {"is_decorated", [](Window& w) { return from_facts(w, [](auto& f) { return f.decorated; }); }},
      {"is_resizable", [](Window& w) { return from_facts(w, [](auto& f) { return f.resizable; }); }},
      {"is_maximizable", [](Window& w) { return from_facts(w, [](auto& f) { return f.maximizable; }); }},
      {"is_minimizable", [](Window& w) { return from_facts(w, [](auto& f) { return f.minimizable; }); }},
      {"is_closable", [](Window& w) { return from_facts(w, [](auto& f) { return f.closable; }); }},
      {"is_visible", [](Window& w) { return map(w.is_visible(), [](bool b) { return b; }); }},
      {"is_enabled", [](Window& w) { return from_facts(w, [](auto& f) { return f.enabled; }); }},
      {"title", [](Window& w) { return from_facts(w, [](auto& f) { return f.title; }); }},
      {"current_monitor", [](Window& w) { return map(w.current_monitor(), monitor_json); }},
      {"theme", [](Window& w) { return from_facts(w, [](auto& f) { return theme_json(f.theme); }); }},
      {"is_always_on_top", [](Window& w) { return from_facts(w, [](auto& f) { return f.always_on_top; }); }},
      {"internal_toggle_maximize", [](Window& w) { return done(w.toggle_maximize()); }},
  };
  return kQueries;
}

// The web view of a window fills its client area.
const std::map<std::string_view, WindowQuery, std::less<>>& webview_queries() {
  // Position and size are the window's inner_position and inner_size under other names, so a
  // change to those entries belongs here too.
  static const std::map<std::string_view, WindowQuery, std::less<>> kQueries = {
      {"webview_position", [](Window& w) { return from_facts(w, [](auto& f) { return position_json(f.inner_position); }); }},
      {"webview_size", [](Window& w) { return map(w.inner_size(), size_json); }},
      {"internal_toggle_devtools", [](Window& w) { return done(w.toggle_devtools()); }},
  };
  return kQueries;
}

// The window a call acts on: the one it names, else the caller's.
Result<std::shared_ptr<Window>> target(App& app, const std::string& caller, const Args& args) {
  auto named = args.optional<std::string>("label", to_string_arg);
  // A label that cannot be read is an error; falling back to the caller here would act on a window
  // the page did not mean.
  if (!named) return fail(named.error());
  auto window = app.window(named->value_or(caller));
  if (!window) return fail("window not found");
  return window;
}

Result<json> monitor_from_point(App& app, const Args& args) {
  auto x = args.f64("x");
  if (!x) return fail(x.error());
  auto y = args.f64("y");
  if (!y) return fail(y.error());
  auto all = app.monitors();
  if (!all) return fail(all.error());
  // The first match in the list's order wins. Left and top edges belong to a monitor, right and
  // bottom do not: at x 0 and width 1920, 1919.5 is inside and 1920 falls to the neighbour. The
  // sums are made in double, so fractional points compare exactly as given.
  for (const auto& m : *all)
    if (*x >= m.position.x && *y >= m.position.y && *x < m.position.x + double(m.size.width) &&
        *y < m.position.y + double(m.size.height))
      return monitor_json(m);
  // A point outside every monitor is answered with null, not an error.
  return json(nullptr);
}

Result<json> list_monitors(App& app) {
  auto all = app.monitors();
  if (!all) return fail(all.error());
  // Starts as an array so that an empty list is sent as [] and not as null.
  json out = json::array();
  for (const auto& m : *all) out.push_back(monitor_json(m));
  return out;
}

// Operations that need no window, by their full command name; none when the
// name is not one of them.
std::optional<Result<json>> app_level(App& app, const std::string& command, const Args& args) {
  if (command == "plugin:window|get_all_windows") {
    json labels = json::array();
    for (const auto& w : app.windows()) labels.push_back(w->label());
    return labels;
  }
  if (command == "plugin:webview|get_all_webviews") {
    json views = json::array();
    // A window has one web view here, so its label serves as both names.
    for (const auto& w : app.windows()) views.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
    return views;
  }
  if (command == "plugin:window|primary_monitor") return map(app.primary_monitor(), monitor_json);
  if (command == "plugin:window|available_monitors") return list_monitors(app);
  if (command == "plugin:window|monitor_from_point") return monitor_from_point(app, args);
  if (command == "plugin:window|cursor_position") return map(app.cursor_position(), position_json);
  // Mobile windows' names: a desktop window has none.
  if (command == "plugin:window|activity_name" || command == "plugin:window|scene_identifier")
    return fail("not available on this platform");
  if (command == "plugin:app|version") return json(app.version());
  if (command == "plugin:app|name") return json(app.product_name());
  // The shell is part of the program: it has the program's version.
  if (command == "plugin:app|shell_version") return json(app.version());
  if (command == "plugin:app|identifier") return json(app.identifier());
  // Not installed from a package this shell knows of.
  if (command == "plugin:app|bundle_type") return json(nullptr);
  if (command == "plugin:app|supports_multiple_windows") return json(true);
  // Listeners for the app's system events (such as a back button), which a
  // desktop sends none of.
  if (command == "plugin:app|register_listener" || command == "plugin:app|remove_listener")
    return fail("not available on this platform");
  // Tells the caller to try the window tables. A failed Result is different: it is already the
  // answer.
  return std::nullopt;
}

}  // namespace

bool run_window_operation(App& app, const std::string& caller, const std::string& command, const Payload& payload,
                          const Reply& reply) {
  // Each path that returns true calls this exactly once, and the paths that return false never do,
  // so the caller may still answer those.
  auto answer = [&](const Result<json>& value) {
    if (value)
      reply.resolve(value->dump());
    else
      reply.reject_text(value.error());
  };
  Args args(command, payload);
  // The condition tests the optional, not the Result inside, so a failed operation also counts as
  // handled. The comma sends the answer, then returns true.
  if (auto value = app_level(app, command, args)) return answer(*value), true;
  const std::map<std::string_view, WindowQuery, std::less<>>* queries = nullptr;
  // A view into command: removing the prefix leaves the command itself whole.
  // "plugin:window|title" becomes "title".
  std::string_view name = command;
  if (name.starts_with("plugin:window|")) {
    queries = &window_queries();
    name.remove_prefix(std::string_view("plugin:window|").size());
  } else if (name.starts_with("plugin:webview|")) {
    queries = &webview_queries();
    name.remove_prefix(std::string_view("plugin:webview|").size());
  } else {
    return false;
  }
  auto query = queries->find(name);
  if (query == queries->end()) return false;
  auto window = target(app, caller, args);
  if (!window) return answer(fail(window.error())), true;
  // The local shared_ptr keeps the window object alive until its query has returned.
  answer(query->second(**window));
  return true;
}

}  // namespace tarnel::shell
