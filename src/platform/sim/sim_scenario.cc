// Scenario files: a simulated Windows described in JSON.
//
// {
//   "monitors": [{"rect": [l, t, r, b], "work": [l, t, r, b], "dpi": 96, "primary": true}],
//   "windows": [  // topmost first
//     {"hwnd": 2, "class": "Chrome_WidgetWin_1", "title": "...", "pid": 40,
//      "rect": [l, t, r, b], "frame": [l, t, r, b], "visible": true, "minimized": false,
//      "cloaked": 0, "exStyle": 0, "topmost": false, "dpi": 0,
//      "uia": {"rect": [..], "type": 50033, "children": [...]},
//      "folder": "/home/me",  // what a File Explorer window shows
//      "parent": 1}],  // a child window (an item view) of window 1
//   "processes": [{"pid": 40, "exe": "Spotify.exe"}],
//   "foreground": 2,
//   "cursor": [x, y], "leftButton": false,
//   "background": "#202020", "paints": [{"rect": [..], "color": "#ffffff"}],
//   "timeline": [{"afterMs": 3000, "foreground": 2, "cursor": [x, y]}],
//   "media": {...}, "audio": {...},  // see sim_media_scenario.cc
//   "clockApp": {"minimized": false, "language": "en" | "id", "form": "digital" | "spoken",
//                "buttons": true, "chrome": ["Clock", ...],
//                "timers": [{"label": "Timer 1", "total": 300, "remaining": 299, "running": true}]},
//   "devices": {...},  // power, network, radios, Wi-Fi, Bluetooth, brightness: sim_devices_scenario.cc
//   "word": {"installed": false, "running": false}  // Microsoft Word; running: the user has it open
// }
// The Clock app's timers run on the real clock.
// The timeline runs on the real clock from the moment the world is loaded.
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/utf16.h"
#include "platform/sim/sim_environment.h"
#include "platform/sim/sim_media_scenario.h"
#include "platform/sim/sim_world.h"

namespace tarnel::platform::sim {

using nlohmann::json;

namespace {

// The array test and the size test come before any element is read. A missing key reaches this as
// a null value from the callers' defaults, so it fails here with the caller's path in the message,
// which is how "rect" becomes mandatory for monitors, windows and paints. A fractional number such
// as 10.0 is refused.
Result<ScreenRect> read_rect(const json& v, const std::string& where) {
  if (!v.is_array() || v.size() != 4 || !std::all_of(v.begin(), v.end(), [](const json& n) { return n.is_number_integer(); }))
    return fail(fmt::format("{}: expected [left, top, right, bottom] of integers", where));
  return ScreenRect{v[0].get<int32_t>(), v[1].get<int32_t>(), v[2].get<int32_t>(), v[3].get<int32_t>()};
}

Result<Point> read_point(const json& v, const std::string& where) {
  if (!v.is_array() || v.size() != 2 || !v[0].is_number_integer() || !v[1].is_number_integer())
    return fail(fmt::format("{}: expected [x, y] of integers", where));
  return Point{v[0].get<int32_t>(), v[1].get<int32_t>()};
}

// Upper and lower case digits are both accepted. "#ff8000" gives the byte pairs ff, 80 and 00, so
// rgb(255, 128, 0).
Result<ColorRef> read_color(const json& v, const std::string& where) {
  if (!v.is_string()) return fail(fmt::format("{}: expected \"#rrggbb\"", where));
  auto s = v.get<std::string>();
  // This check keeps std::stoi below from throwing. Its exceptions are not json::exception, so the
  // handler in from_json would not catch them.
  if (s.size() != 7 || s[0] != '#' || s.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos)
    return fail(fmt::format("{}: expected \"#rrggbb\"", where));
  auto byte = [&](int i) { return uint8_t(std::stoi(s.substr(i, 2), nullptr, 16)); };
  return rgb(byte(1), byte(3), byte(5));
}

// Builds the element tree by recursion, with the path growing on the way down, so an error names
// the exact spot, such as windows[0].uia.children[2].rect. The root is depth 0 and depth 64 is
// still accepted; the limit bounds the recursion. An element without "rect" keeps the default of
// SimUiaNode.
Result<SimUiaNode> read_uia(const json& v, const std::string& where, int depth) {
  if (!v.is_object() || depth > 64) return fail(fmt::format("{}: expected an element object", where));
  SimUiaNode n;
  if (v.contains("rect")) {
    auto r = read_rect(v["rect"], where + ".rect");
    if (!r) return fail(r.error());
    n.rect = *r;
  }
  n.control_type = v.value("type", 50033);
  if (v.contains("children")) {
    if (!v["children"].is_array()) return fail(where + ".children: expected an array");
    for (size_t i = 0; i < v["children"].size(); ++i) {
      auto c = read_uia(v["children"][i], fmt::format("{}.children[{}]", where, i), depth + 1);
      if (!c) return fail(c.error());
      n.children.push_back(std::move(*c));
    }
  }
  return n;
}

// The app is started in the world first and configured afterwards, so a bad language or form fails
// with the app already there. That is harmless to from_json, which drops the whole world on an
// error. Values of the wrong JSON type throw instead, and from_json turns that into an error too.
Status read_clock_app(SimWorld& world, const json& c) {
  if (!c.is_object()) return fail("clockApp: expected an object");
  SimClockSpec spec;
  spec.minimized = c.value("minimized", false);
  spec.real_time = true;
  auto app = world.start_clock_app(spec);
  auto language = c.value("language", "en");
  if (language != "en" && language != "id") return fail("clockApp.language: expected \"en\" or \"id\"");
  app->set_language(language == "id" ? ClockLanguage::Indonesian : ClockLanguage::English);
  auto form = c.value("form", "digital");
  if (form != "digital" && form != "spoken") return fail("clockApp.form: expected \"digital\" or \"spoken\"");
  app->set_form(form == "spoken" ? ClockTextForm::Spoken : ClockTextForm::Digital);
  app->set_buttons(c.value("buttons", true));
  app->set_chrome(c.value("chrome", std::vector<std::string>{"Clock", "Timer", "Add new timer"}));
  for (const auto& t : c.value("timers", json::array())) {
    SimClockTimerSpec ts;
    ts.label = t.value("label", "Timer");
    // A timer must give its total: at() throws when the key is missing, and the scenario then
    // fails to load. The other timer keys are optional.
    ts.total_seconds = t.at("total").get<uint32_t>();
    if (t.contains("remaining")) ts.remaining_seconds = t["remaining"].get<uint32_t>();
    ts.running = t.value("running", false);
    app->add_timer(ts);
  }
  return ok();
}

}  // namespace

// Fills a new world step by step and returns it only when every step succeeded, so a caller never
// sees a half-loaded one. Bad input is reported in two ways: the read_ helpers return an error
// with a path, while value(), at() and get() throw on a wrong type or a missing required key,
// which the handler below converts.
Result<std::shared_ptr<SimWorld>> SimWorld::from_json(const json& s) {
  if (!s.is_object()) return fail("scenario: expected an object");
  auto world = std::make_shared<SimWorld>();
  try {
    // When the key is absent the default empty array gives size 0 and the body never runs. This
    // matters because indexing a const object with a missing key is not allowed, and the body does
    // just that.
    for (size_t i = 0; i < s.value("monitors", json::array()).size(); ++i) {
      const auto& m = s["monitors"][i];
      std::string where = fmt::format("monitors[{}]", i);
      auto rect = read_rect(m.value("rect", json()), where + ".rect");
      if (!rect) return fail(rect.error());
      // The work area starts as the full monitor rectangle, and "work" replaces it when given. A
      // monitor of [0, 0, 1920, 1080] without "work" therefore has no space reserved for a
      // taskbar.
      SimMonitor sm{*rect, *rect, m.value("dpi", 96u), m.value("primary", false)};
      if (m.contains("work")) {
        auto work = read_rect(m["work"], where + ".work");
        if (!work) return fail(work.error());
        sm.work = *work;
      }
      world->add_monitor(sm);
    }
    const auto windows = s.value("windows", json::array());
    // Listed topmost first: add from the bottom up.
    for (size_t k = windows.size(); k-- > 0;) {
      const auto& w = windows[k];
      std::string where = fmt::format("windows[{}]", k);
      SimWindow sw;
      sw.hwnd = w.at("hwnd").get<Hwnd>();
      sw.class_name = w.value("class", "");
      sw.title = w.value("title", "");
      sw.pid = w.value("pid", 0u);
      // Parent 0 marks a top-level window. window_from_point starts its search from those and
      // reaches the others only through their parent's handle.
      sw.parent = w.value("parent", Hwnd(0));
      auto rect = read_rect(w.value("rect", json()), where + ".rect");
      if (!rect) return fail(rect.error());
      sw.rect = *rect;
      if (w.contains("frame")) {
        auto f = read_rect(w["frame"], where + ".frame");
        if (!f) return fail(f.error());
        sw.frame = *f;
      }
      sw.visible = w.value("visible", true);
      sw.minimized = w.value("minimized", false);
      sw.cloaked = w.value("cloaked", 0u);
      sw.ex_style = w.value("exStyle", 0u);
      // The flag adds its bit to whatever "exStyle" gave. Leaving it out, or setting it to false,
      // does not clear a topmost bit already present in that number.
      if (w.value("topmost", false)) sw.ex_style |= WS_EX_TOPMOST;
      sw.dpi = w.value("dpi", 0u);
      if (w.contains("uia")) {
        auto u = read_uia(w["uia"], where + ".uia", 0);
        if (!u) return fail(u.error());
        sw.uia = std::move(*u);
      }
      // Folders are kept by SimShellFolders under the window's handle, apart from the window
      // itself. The handle is read here before sw is moved into the world.
      if (w.contains("folder")) world->shell_folders().set_folder(sw.hwnd, w["folder"].get<std::string>());
      world->add_window(std::move(sw));
    }
    for (const auto& p : s.value("processes", json::array()))
      world->add_process(p.at("pid").get<uint32_t>(), utf8_to_utf16(p.at("exe").get<std::string>()));
    if (s.contains("foreground")) world->set_foreground(s["foreground"].get<Hwnd>());
    if (s.contains("cursor")) {
      auto p = read_point(s["cursor"], "cursor");
      if (!p) return fail(p.error());
      world->set_cursor(*p);
    }
    world->set_left_button(s.value("leftButton", false));
    if (s.contains("background")) {
      auto c = read_color(s["background"], "background");
      if (!c) return fail(c.error());
      world->set_background(*c);
    }
    // Rectangles are painted in the order listed. An entry without a rectangle or a colour is an
    // error, since the null default fails in the reader.
    for (size_t i = 0; i < s.value("paints", json::array()).size(); ++i) {
      const auto& p = s["paints"][i];
      auto r = read_rect(p.value("rect", json()), fmt::format("paints[{}].rect", i));
      if (!r) return fail(r.error());
      auto c = read_color(p.value("color", json()), fmt::format("paints[{}].color", i));
      if (!c) return fail(c.error());
      world->paint(*r, *c);
    }
    for (size_t i = 0; i < s.value("timeline", json::array()).size(); ++i) {
      const auto& t = s["timeline"][i];
      // An entry sets just the fields it names; the others keep the defaults of TimedChange. The
      // delay counts from loading, not from the previous entry.
      TimedChange c;
      c.after = std::chrono::milliseconds(t.value("afterMs", 0));
      if (t.contains("foreground")) c.foreground = t["foreground"].get<Hwnd>();
      if (t.contains("cursor")) {
        auto p = read_point(t["cursor"], fmt::format("timeline[{}].cursor", i));
        if (!p) return fail(p.error());
        c.cursor = *p;
      }
      world->timeline_.push_back(c);
    }
    if (s.contains("clockApp"))
      if (auto st = read_clock_app(*world, s["clockApp"]); !st) return fail(st.error());
    if (s.contains("devices")) {
      if (auto d = world->devices_->load(s["devices"]); !d) return fail(d.error());
    }
    if (s.contains("word")) {
      // The order of these two calls matters. set_installed(false) also clears the running flag,
      // while set_running(true) also sets the installed flag. With only "running": true in the
      // file, this order ends with Word installed and running; the reverse order would end with
      // neither.
      world->word_->set_installed(s["word"].value("installed", false));
      world->word_->set_running(s["word"].value("running", false));
    }
    // Entries may be listed in any order. The sort is stable, so those with equal delays keep
    // their file order: 3000, 1000, 3000 becomes 1000, then the first 3000, then the second.
    std::stable_sort(world->timeline_.begin(), world->timeline_.end(),
                     [](const TimedChange& a, const TimedChange& b) { return a.after < b.after; });
  } catch (const json::exception& e) {
    return fail(fmt::format("scenario: {}", e.what()));
  }
  if (s.contains("media"))
    if (auto m = load_media_scenario(world->media(), s["media"]); !m) return fail(m.error());
  if (s.contains("audio"))
    if (auto a = load_audio_scenario(world->audio(), s["audio"]); !a) return fail(a.error());
  // Stamped last, so the time spent on loading is not counted against the timeline's delays.
  world->loaded_at_ = std::chrono::steady_clock::now();
  return world;
}

// Wraps from_json and puts the file's path in front of every error, including those that from_json
// reports.
Result<std::shared_ptr<SimWorld>> SimWorld::from_file(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) return fail(fmt::format("scenario {}: cannot be read", file.string()));
  // The last argument turns parse exceptions off. Malformed or empty input gives a discarded value
  // instead, which must be tested before use.
  json s = json::parse(in, nullptr, false);
  if (s.is_discarded()) return fail(fmt::format("scenario {}: not valid JSON", file.string()));
  auto world = from_json(s);
  if (!world) return fail(fmt::format("scenario {}: {}", file.string(), world.error()));
  return world;
}

// A bare desktop without windows: one primary monitor at 96 dpi whose work area covers all of it.
std::shared_ptr<SimWorld> default_world() {
  auto world = std::make_shared<SimWorld>();
  world->add_monitor(SimMonitor{{0, 0, 1280, 720}, {0, 0, 1280, 720}, 96, true});
  return world;
}

// Changes a world that is already in use, so input is checked before the foreground or the cursor
// is touched. There is no exception handler here as in from_json, which is why the type of each
// value is tested before get() is called.
Status SimWorld::apply_change(const json& change) {
  if (!change.is_object()) return fail("change: expected an object");
  // An unknown key fails the whole change, so a misspelt name is reported instead of being
  // silently ignored.
  for (const auto& [key, value] : change.items())
    if (key != "foreground" && key != "cursor" && key != "devices") return fail(fmt::format("change: unknown key {}", key));
  std::optional<Hwnd> foreground;
  std::optional<Point> cursor;
  if (change.contains("foreground")) {
    // Parsed JSON stores non-negative integers as unsigned, so 2 and 0 pass, while -1, 2.0 and "2"
    // are refused.
    if (!change["foreground"].is_number_unsigned()) return fail("change.foreground: expected a window handle");
    foreground = change["foreground"].get<Hwnd>();
  }
  if (change.contains("cursor")) {
    auto p = read_point(change["cursor"], "change.cursor");
    if (!p) return fail(p.error());
    cursor = *p;
  }
  // Devices go first because this step can still fail. The foreground and cursor values are only
  // held in locals until then, so a refused device change leaves both as they were.
  if (change.contains("devices"))
    if (auto d = devices_->apply_change(change["devices"]); !d) return fail(d.error());
  if (foreground) set_foreground(*foreground);
  if (cursor) set_cursor(*cursor);
  return ok();
}

json SimWorld::facts() { return json{{"bluetoothWatched", devices_->watched_bluetooth()}}; }

// An unset or an empty variable gives the default world. A path that cannot be read or parsed is
// an error and does not fall back to it.
Result<std::shared_ptr<SimWorld>> world_from_environment() {
  const char* path = std::getenv(kScenarioVariable);
  if (!path || !*path) return default_world();
  return SimWorld::from_file(path);
}

}  // namespace tarnel::platform::sim
