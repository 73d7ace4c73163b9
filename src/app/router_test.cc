/*
 * Sends page calls through the router on a fake shell and checks the replies, shared state, files
 * and events they leave. The fixture holds an app with one window, temporary folders and a managed
 * Runtime; its call helper runs a command, drains the runtime and picks out the reply by call id,
 * so async commands are tested like inline ones. The argument readers and reply_text are tested
 * without an app. The reply modes are tested by giving hand-made entries to run_command, and one
 * test builds its own Reply to control how long an answer is kept.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/process_state.h"
#include "app/router.h"
#include "common/album_art.h"
#include "common/test_files.h"
#include "shell/fake/fake_shell.h"
#include "tarnel/tarnel_state.h"
#include "web/stub_http_server.h"
#include "web/http_request.h"
#include "web/tracking.h"

namespace tarnel::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using shell::fake::PageMessage;

// `handled` is the router's return value, while `replied` says that a message with the call's id
// was found, so a declined call must show both as false. `text` is JSON text: a string reply still
// has its quotes.
struct Answer {
  bool handled = false;
  bool replied = false;
  bool ok = false;
  std::string text;
};

class RouterTest : public ::testing::Test {
 protected:
  // Data and temp folders lie under the test's own directory, so a saved tracking.json is that
  // test's alone. The Runtime must be managed, or async and blocking commands would answer with an
  // error text.
  RouterTest() {
    app.set_directory(shell::Directory::Data, dir / "data");
    app.set_directory(shell::Directory::Temp, dir / "tmp");
    app.add_window("main");
    app.state().manage(runtime);
    register_process_state(app);
  }
  // Ends the tasks while `app`, which they may still use, is alive.
  ~RouterTest() override { runtime->drain(); }

  // One page call from `main`; waits for async replies.
  Answer call(const std::string& command, shell::Payload payload = json::object()) {
    // A fresh id for each call lets the loop below pass over replies to earlier calls.
    uint64_t id = next_id++;
    shell::Invocation inv{command, std::move(payload), "main", app.reply_channel("main", id)};
    Answer a;
    a.handled = command_handler(app, inv);
    // Async and blocking commands reply when their task ends, so the messages are read only after
    // the drain.
    EXPECT_TRUE(runtime->drain());
    for (const auto& m : app.page_messages()) {
      if (m.kind != PageMessage::Kind::Reply || m.call_id != id) continue;
      EXPECT_FALSE(a.replied) << "two replies to " << command;
      a.replied = true;
      a.ok = m.ok;
      a.text = m.json;
    }
    return a;
  }
  Answer call_text(const std::string& command, const char* payload) { return call(command, json::parse(payload)); }

  // An error reply is a JSON string, so the expected text needs quotes and escapes too: HTTP 404
  // becomes "HTTP 404" with the quotes included.
  static std::string err(const std::string& text) { return json(text).dump(); }

  web::AnalyticsState& analytics() { return *app.state().ensure<web::AnalyticsState>(); }
  std::vector<PageMessage> events(const std::string& name) {
    std::vector<PageMessage> out;
    for (auto& e : app.emitted())
      if (e.event == name) out.push_back(e);
    return out;
  }
  // Loads a record as start-up would.
  void load(const std::string& text) {
    fs::create_directories(dir / "data");
    tarnel::testing::put(dir / "data" / "tracking.json", text);
    web::load_tracking(app, analytics());
  }
  // Returns a copy of the record. Call load() first: without a record the optional is empty and
  // must not be dereferenced.
  web::TrackingState record() {
    return analytics().TRACKING_STATE.with([](std::optional<web::TrackingState>& r) { return *r; });
  }
  // Whether a wake-up is waiting for the heartbeat (and takes it).
  bool woken() {
    // With no wake-up waiting, the call leaves the empty callback registered. It is taken back at
    // once, so that it is not still there when a later command notifies.
    bool w = analytics().HEARTBEAT_NOTIFY.take_or_register([] {});
    if (!w) analytics().HEARTBEAT_NOTIFY.unregister();
    return w;
  }

  // `temp` stands before `dir` because members are initialised in the order of declaration and
  // `dir` reads its path.
  tarnel::testing::TempDir temp;
  fs::path dir = temp.path();
  shell::fake::FakeApp app;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(1, 2);
  uint64_t next_id = 1;
};

// The near misses differ from real names by case, a space, a letter too many or too few, or a
// newline. A lookup that trims, folds case or accepts prefixes would fail here.
TEST_F(RouterTest, NamesMatchExactly) {
  Answer ok = call_text("greet", R"({"name":"Ana"})");
  EXPECT_TRUE(ok.handled);
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.text, R"("Hello, Ana! You've been greeted from C++!")");
  for (const char* name : {"Greet", "GREET", "greet ", " greet", "greetx", "gree", "", "tracking_get_",
                           "Tracking_get", "tracking_ge", "http_request\n"}) {
    Answer a = call_text(name, R"({"name":"Ana"})");
    EXPECT_FALSE(a.handled) << name;
    EXPECT_FALSE(a.replied) << name;  // the shell answers "Command {name} not found"
  }
  // The length 6 keeps the NUL after the five letters as part of the name. A comparison that stops
  // at the first NUL would wrongly match `greet`.
  EXPECT_FALSE(call(std::string("greet\0", 6)).handled);
  EXPECT_NE(find_command("tracking_set_location"), nullptr);
  EXPECT_NE(find_command("headset_watch_start"), nullptr);
}

// Pins the full error texts the page sees. An array or a bare string as payload counts as an
// object without the key, whereas a bytes payload has a wording of its own.
TEST_F(RouterTest, ArgumentErrorsOfTheCommands) {
  struct Case {
    const char* command;
    shell::Payload payload;
    std::string error;
  } cases[] = {
      {"greet", json::object(), "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", json::array({"Ana"}), "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", json("Ana"), "invalid args `name` for command `greet`: command greet missing required key name"},
      {"greet", shell::Bytes{1, 2, 3},
       "invalid args `name` for command `greet`: command greet expected a value for key name but the IPC call used a "
       "bytes payload"},
      {"greet", json{{"name", 5}}, "invalid args `name` for command `greet`: invalid type: integer `5`, expected a string"},
      {"greet", json{{"name", nullptr}}, "invalid args `name` for command `greet`: invalid type: null, expected a string"},
      {"tracking_set_consent", json::object(),
       "invalid args `consent` for command `tracking_set_consent`: command tracking_set_consent missing required key "
       "consent"},
      {"tracking_set_consent", json{{"consent", "true"}},
       "invalid args `consent` for command `tracking_set_consent`: invalid type: string \"true\", expected a boolean"},
      {"tarnel_set_hit_rects", json{{"rects", {{0, 0, 10, 10}, {1, 2, 3}}}},
       "invalid args `rects` for command `tarnel_set_hit_rects`: invalid length 3, expected an array of 4 numbers [x, "
       "y, w, h]"},
      {"tarnel_set_extra_rect", json{{"rect", {1, 2, 3}}},
       "invalid args `rect` for command `tarnel_set_extra_rect`: invalid length 3, expected an array of 4 numbers [x, y, "
       "w, h]"},
      {"tarnel_set_extra_rect", json{{"rect", {1, 2, 3, "4"}}},
       "invalid args `rect` for command `tarnel_set_extra_rect`: invalid type: string \"4\", expected a number"},
      {"http_request", json{{"form", "a=1"}},
       "invalid args `url` for command `http_request`: command http_request missing required key url"},
      {"http_request", json{{"url", "http://127.0.0.1:9/"}, {"form", 5}},
       "invalid args `form` for command `http_request`: invalid type: integer `5`, expected a string"},
      {"media_seek", json::object(),
       "invalid args `positionSecs` for command `media_seek`: command media_seek missing required key positionSecs"},
      {"media_seek", json{{"positionSecs", "12"}},
       "invalid args `positionSecs` for command `media_seek`: invalid type: string \"12\", expected f64"},
      {"spectrum_set_active", json{{"active", 1}},
       "invalid args `active` for command `spectrum_set_active`: invalid type: integer `1`, expected a boolean"},
      {"volume_set", json::object(),
       "invalid args `value` for command `volume_set`: command volume_set missing required key value"},
      {"volume_step", json{{"delta", nullptr}},
       "invalid args `delta` for command `volume_step`: invalid type: null, expected f32"},
      // Beyond a float's range: refused, never converted.
      {"volume_set", json{{"value", 1e39}},
       "invalid args `value` for command `volume_set`: invalid value: floating point `1e+39`, expected f32"},
      {"volume_step", json{{"delta", -3.5e38}},
       "invalid args `delta` for command `volume_step`: invalid value: floating point `-3.5e+38`, expected f32"},
  };
  // A refused argument still counts as handled: the name matched, so the router owes the reply and
  // the shell must not add another.
  for (auto& c : cases) {
    Answer a = call(c.command, c.payload);
    EXPECT_TRUE(a.handled);
    EXPECT_FALSE(a.ok) << c.command;
    EXPECT_EQ(a.text, err(c.error)) << c.command;
  }
  // Commands without arguments run with any payload, bytes included.
  EXPECT_TRUE(call("tracking_get", shell::Bytes{0xff}).ok);
  EXPECT_TRUE(call("media_album_art", json("x")).ok);
  // Extra members are ignored.
  EXPECT_EQ(call_text("greet", R"({"name":"B","extra":[1,{}]})").text, R"("Hello, B! You've been greeted from C++!")");
}

// Args needs just a command name, which goes into the error prefix, and a payload; the name need
// not belong to a real command.
TEST(Args, TypedReadersAndTheirRefusals) {
  auto read = [](const char* payload) { return json::parse(payload); };
  shell::Payload p = read(R"({"level":255,"big":4294967295,"over":4294967296,"neg":-1,"frac":1.5,"high":300,
                              "s":"true","b":true,"n":12,"f":12.5,"list":["a","b"],"mixed":["a",1],"rect":[1,2.5,3,4]})");
  Args sd("set_display_brightness", p);
  EXPECT_EQ(sd.u8("level"), Result<uint8_t>(255));
  auto prefix = std::string("invalid args `level` for command `set_display_brightness`: ");
  auto expect_err = [](const auto& r, const std::string& text) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), text);
  };
  // The causes tell two refusals apart: an integer outside 0 to 255 is an invalid value, while a
  // fraction or a string is an invalid type.
  for (auto [payload, cause] : {std::pair{R"({"level":300})", "invalid value: integer `300`, expected u8"},
                                 std::pair{R"({"level":-1})", "invalid value: integer `-1`, expected u8"},
                                 std::pair{R"({"level":1.5})", "invalid type: floating point `1.5`, expected u8"},
                                 std::pair{R"({"level":"7"})", "invalid type: string \"7\", expected u8"}}) {
    shell::Payload level = read(payload);
    expect_err(Args("set_display_brightness", level).u8("level"), prefix + cause);
  }
  // Values made in code (signed integers) read alike.
  shell::Payload made = json{{"level", 7}, {"neg", -7}};
  // nlohmann's parser stores 7 as an unsigned number, but one built from an `int` is stored as
  // signed. A reader that accepted just the unsigned kind would refuse it here.
  EXPECT_EQ(Args("c", made).u8("level"), Result<uint8_t>(7));
  EXPECT_FALSE(Args("c", made).u8("neg"));

  Args a("cmd", p);
  // `big` is 2^32 - 1, the largest number 32 bits hold, and `over` is one more, which pins the
  // upper edge. Negative and fractional numbers are refused, not wrapped or rounded.
  EXPECT_EQ(a.u32("big"), Result<uint32_t>(4294967295u));
  EXPECT_FALSE(a.u32("over"));
  EXPECT_FALSE(a.u32("neg"));
  EXPECT_FALSE(a.u32("frac"));
  EXPECT_FALSE(a.boolean("s"));
  EXPECT_EQ(a.boolean("b"), Result<bool>(true));
  // A whole number is accepted where a float is wanted, so 12 reads as 12.0.
  EXPECT_EQ(a.f64("n"), Result<double>(12.0));
  EXPECT_EQ(a.f64("f"), Result<double>(12.5));
  EXPECT_EQ(a.f32("f"), Result<float>(12.5f));
  EXPECT_FALSE(a.f64("s"));
  EXPECT_EQ(a.strings("list"), (Result<std::vector<std::string>>(std::vector<std::string>{"a", "b"})));
  // One element of the wrong type refuses the whole list; the good ones before it are not
  // returned.
  EXPECT_FALSE(a.strings("mixed"));
  EXPECT_FALSE(a.strings("s"));
  EXPECT_EQ(a.hit_rect("rect"), Result<HitRect>(HitRect{1, 2.5, 3, 4}));
  // `value` hands over the JSON as it is: a mixed list passes, and the string "true" stays a
  // string.
  EXPECT_EQ(a.value("mixed"), Result<json>(json::parse(R"(["a",1])")));
  EXPECT_EQ(a.value("s"), Result<json>(json("true")));

  // Optional: absent, null or a payload that is not an object give none.
  EXPECT_EQ(a.optional<uint32_t>("missing", to_u32_arg), Result<std::optional<uint32_t>>(std::nullopt));
  shell::Payload null_x = read(R"({"x":null})"), not_object = read("[1]");
  EXPECT_EQ(Args("c", null_x).optional<bool>("x", to_bool_arg), Result<std::optional<bool>>(std::nullopt));
  EXPECT_EQ(Args("c", not_object).optional<bool>("x", to_bool_arg), Result<std::optional<bool>>(std::nullopt));
  // A value that is present goes through the same reader as a required one. Optional forgives
  // absence, not a wrong type, as the next check shows.
  EXPECT_EQ(a.optional<uint32_t>("big", to_u32_arg), Result<std::optional<uint32_t>>(4294967295u));
  expect_err(a.optional<bool>("s", to_bool_arg), "invalid args `s` for command `cmd`: invalid type: string \"true\", expected a boolean");
  // A bytes payload refuses optional arguments too.
  shell::Payload bytes = shell::Bytes{1};
  EXPECT_FALSE(Args("c", bytes).optional<bool>("x", to_bool_arg));
}

// The refused list has a good first rect and a short second one. The command must therefore read
// the whole list before storing, or the first rect alone would replace the old pair. An empty
// array is a valid list and clears the shape.
TEST_F(RouterTest, HitRectsReplacedWholeOrKept) {
  auto& rects = hit_rect_state(app);
  EXPECT_EQ(call_text("tarnel_set_hit_rects", R"({"rects":[[0,0,10,10],[1.5,2,3,4]]})").text, "null");
  std::vector<HitRect> two = {{0, 0, 10, 10}, {1.5, 2, 3, 4}};
  EXPECT_EQ(rects.TARNEL_HIT_RECTS.get(), two);
  EXPECT_FALSE(call_text("tarnel_set_hit_rects", R"({"rects":[[0,0,10,10],[1,2,3]]})").ok);
  EXPECT_EQ(rects.TARNEL_HIT_RECTS.get(), two);  // refused call keeps the list
  EXPECT_FALSE(call_text("tarnel_set_hit_rects", R"({"rects":{"x":1}})").ok);
  EXPECT_EQ(call_text("tarnel_set_hit_rects", R"({"rects":[]})").text, "null");
  EXPECT_TRUE(rects.TARNEL_HIT_RECTS.get().empty());
}

TEST_F(RouterTest, ExtraRectSetOrCleared) {
  auto& rects = hit_rect_state(app);
  EXPECT_EQ(call_text("tarnel_set_extra_rect", R"({"rect":[1,2,3,4]})").text, "null");
  EXPECT_EQ(rects.EXTRA_HIT_RECT.get(), std::optional<HitRect>(HitRect{1, 2, 3, 4}));
  EXPECT_FALSE(call_text("tarnel_set_extra_rect", R"({"rect":[1,2,3]})").ok);
  EXPECT_TRUE(rects.EXTRA_HIT_RECT.get());
  for (const char* clearing : {R"({})", R"({"rect":null})", R"("not an object")"}) {
    // Set again for each payload: otherwise the second and third would clear a rect that is
    // already gone and prove nothing.
    call_text("tarnel_set_extra_rect", R"({"rect":[1,2,3,4]})");
    EXPECT_EQ(call_text("tarnel_set_extra_rect", clearing).text, "null");
    EXPECT_FALSE(rects.EXTRA_HIT_RECT.get()) << clearing;
  }
}

TEST_F(RouterTest, AlbumArtCopiesTheCache) {
  // With nothing cached the page gets an empty string, not null.
  EXPECT_EQ(call("media_album_art").text, R"("")");
  app.state().ensure<AlbumArtCache>()->set("data:image/png;base64,AAA");
  EXPECT_EQ(call("media_album_art").text, R"("data:image/png;base64,AAA")");
}

// Both keys are present even before a record is loaded. The null consent stays distinct from
// false, which is an answer.
TEST_F(RouterTest, TrackingGetBeforeAndAfterLoad) {
  EXPECT_EQ(call("tracking_get").text, R"({"consent":null,"installId":null})");
  load(R"({"consent":true,"installId":"id-7"})");
  EXPECT_EQ(call("tracking_get").text, R"({"consent":true,"installId":"id-7"})");
}

// Withdrawal keeps the install id but drops the location, both in memory and in the file. The
// windows are still told, while the heartbeat is not notified, since the command does that for a
// yes alone.
TEST_F(RouterTest, ConsentFalseClearsSavesAnnouncesAndDoesNotWake) {
  load(R"({"consent":true,"installId":"id-1","location":{"lat":1}})");
  EXPECT_EQ(call_text("tracking_set_consent", R"({"consent":false})").text, "null");
  auto r = record();
  EXPECT_EQ(r.consent, false);
  EXPECT_FALSE(r.consentAt);
  EXPECT_FALSE(r.location);
  EXPECT_EQ(tarnel::testing::slurp(dir / "data" / "tracking.json"), R"({"consent":false,"installId":"id-1","location":null})");
  auto ev = events("tracking-consent-changed");
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].json, "false");
  EXPECT_EQ(ev[0].label, "");  // to every window
  EXPECT_FALSE(woken());
}

// The second yes changes no answer, yet it must restart the time, send another event and notify
// again. An early return for an unchanged value, such as the rect commands have, would break this.
TEST_F(RouterTest, TwoConsentsWakeTwiceAndRestartTheConsentTime) {
  load(R"({"installId":"id-1"})");
  EXPECT_EQ(call_text("tracking_set_consent", R"({"consent":true})").text, "null");
  auto first = record().consentAt;
  // This check also takes the wake-up, so the one found after the second call can come from that
  // call alone.
  EXPECT_TRUE(woken());
  std::this_thread::sleep_for(std::chrono::milliseconds(2));  // a later instant to compare with
  EXPECT_EQ(call_text("tracking_set_consent", R"({"consent":true})").text, "null");
  EXPECT_TRUE(woken());
  ASSERT_TRUE(first && record().consentAt);
  EXPECT_GT(*record().consentAt, *first);
  EXPECT_EQ(events("tracking-consent-changed").size(), 2u);
}

// With no record loaded there is nowhere to keep the answer, so consent still reads null
// afterwards. The event and the wake-up do not depend on it.
TEST_F(RouterTest, ConsentWithoutRecordStillAnnouncesAndWakes) {
  EXPECT_EQ(call_text("tracking_set_consent", R"({"consent":true})").text, "null");
  EXPECT_EQ(events("tracking-consent-changed").size(), 1u);
  EXPECT_TRUE(woken());
  EXPECT_EQ(call("tracking_get").text, R"({"consent":null,"installId":null})");
}

TEST_F(RouterTest, WithdrawnConsentThatCannotBeSavedIsAnError) {
  load(R"({"consent":true,"installId":"id-1"})");
  // The file makes way for a folder of the same name with something inside. Neither writing to
  // that path nor renaming a file onto it can succeed, even for root, whom a read-only mode would
  // not stop.
  fs::remove(dir / "data" / "tracking.json");
  fs::create_directories(dir / "data" / "tracking.json" / "blocker");
  Answer a = call_text("tracking_set_consent", R"({"consent":false})");
  EXPECT_FALSE(a.ok);
  // Just the beginning is compared, because the rest is the text of the save error.
  EXPECT_TRUE(json::parse(a.text).get<std::string>().starts_with("tracking.json tidak dapat disimpan: ")) << a.text;
  // The event goes out before the failed save is reported, so the windows learn of the withdrawal
  // even though the caller gets an error.
  EXPECT_EQ(events("tracking-consent-changed").size(), 1u);
  // Giving consent is not held up by the file.
  EXPECT_EQ(call_text("tracking_set_consent", R"({"consent":true})").text, "null");
}

TEST_F(RouterTest, LocationSavedAndWokenOncePerChange) {
  load(R"({"consent":true,"installId":"id-1"})");
  auto file_location = [&] {
    return json::parse(tarnel::testing::slurp(dir / "data" / "tracking.json"))["location"];
  };
  EXPECT_EQ(call_text("tracking_set_location", R"({"location":{"lat":1,"lon":2}})").text, "null");
  EXPECT_TRUE(woken());
  EXPECT_EQ(file_location(), json::parse(R"({"lat":1,"lon":2})"));
  // The same members in another order: nlohmann's plain json ignores the order of keys, so this is
  // no change and must not wake the heartbeat.
  call_text("tracking_set_location", R"({"location":{"lon":2,"lat":1}})");
  EXPECT_FALSE(woken());
  // nlohmann's own == calls 1 and 1.0 equal, so the setter's test for a change has to be stricter
  // than that.
  call_text("tracking_set_location", R"({"location":{"lat":1.0,"lon":2}})");  // 1 and 1.0 differ
  EXPECT_TRUE(woken());
  EXPECT_TRUE(file_location()["lat"].is_number_float());
  // Null, a missing key and a value that is not an object all clear the location. One is stored
  // before each, so that clearing is a real change and has to wake the heartbeat.
  for (const char* clearing : {R"({"location":null})", R"({})", R"({"location":"Jakarta"})"}) {
    call_text("tracking_set_location", R"({"location":{"lat":3}})");
    EXPECT_TRUE(woken());
    EXPECT_EQ(call_text("tracking_set_location", clearing).text, "null");
    EXPECT_TRUE(woken()) << clearing;
    EXPECT_FALSE(record().location) << clearing;
  }
  EXPECT_EQ(file_location(), nullptr);
  // Without consent true nothing is kept.
  call_text("tracking_set_consent", R"({"consent":false})");
  // The page gets the same null reply as for a stored location; the call is dropped without an
  // error.
  EXPECT_EQ(call_text("tracking_set_location", R"({"location":{"lat":9}})").text, "null");
  EXPECT_FALSE(record().location);
  EXPECT_FALSE(woken());
}

TEST_F(RouterTest, BlurBehindTheShapeOnlyWhileAsked) {
  auto main = app.fake_window("main");
  // A scale other than 1 makes the page's units and the window's pixels differ, so a missing
  // conversion shows.
  main->edit([](shell::fake::FakeWindowState& s) { s.scale_factor = 1.5; });
  // Returns the blur operations since the last look and clears the log, so each check below sees
  // the effect of its own step.
  auto blur_ops = [&] {
    std::vector<std::string> out;
    for (auto& op : main->ops())
      if (op.starts_with("set_blur_behind")) out.push_back(op);
    main->clear_ops();
    return out;
  };
  using Ops = std::vector<std::string>;
  call_text("tarnel_set_hit_rects", R"({"rects":[[10,4,100.5,30]]})");
  EXPECT_EQ(blur_ops(), Ops{}) << "no blur asked for yet";
  EXPECT_EQ(call_text("tarnel_set_blur_behind", R"({"on":true})").text, "null");
  // In the window's pixels, grown outwards to whole ones.
  EXPECT_EQ(blur_ops(), Ops{"set_blur_behind 15,6,151x45"});
  call_text("tarnel_set_hit_rects", R"({"rects":[[0,0,40,20],[50,0,20,20]]})");
  // While the blur is on, a new shape reaches the window without another request. The rects stay
  // separate: the second starts at 50 × 1.5 = 75, and the gap from 60 to 75 is not blurred.
  EXPECT_EQ(blur_ops(), Ops{"set_blur_behind 0,0,60x30 75,0,30x30"});
  call_text("tarnel_set_blur_behind", R"({"on":true})");
  EXPECT_EQ(blur_ops(), Ops{}) << "unchanged";
  call_text("tarnel_set_blur_behind", R"({"on":false})");
  EXPECT_EQ(blur_ops(), Ops{"set_blur_behind none"});
  call_text("tarnel_set_hit_rects", R"({"rects":[[1,1,2,2]]})");
  EXPECT_EQ(blur_ops(), Ops{}) << "the shape moves without a blur";
  EXPECT_FALSE(main->state().blur_behind);
  EXPECT_EQ(call_text("tarnel_set_blur_behind", R"({"on":"yes"})").text,
            err("invalid args `on` for command `tarnel_set_blur_behind`: invalid type: string \"yes\", expected a "
                "boolean"));
}

// On a running loop, quitting just records the exit code 0, so the command can still send its
// reply.
TEST_F(RouterTest, SettingsQuitAsksTheLoopToExit) {
  EXPECT_EQ(call("settings_quit").text, "null");
  EXPECT_EQ(app.exit_code(), std::optional<int>(0));
}

TEST_F(RouterTest, SettingsQuitWithoutLoopEndsTheProcess) {
  // In this style the child starts the test program anew and runs only this test, in place of
  // going on from a fork made while the runtime's threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        app.set_loop_gone(true);
        // This child ends without running the fixture's destructor: its own
        // folder goes now, before the quit, or it outlives the run.
        std::error_code ec;
        fs::remove_all(dir, ec);
        call("settings_quit");
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(RouterTest, HttpRequestRepliesFromItsTask) {
  web::testing::StubHttpServer server([](const web::testing::StubRequest& r) {
    if (r.target == "/lyrics") return web::testing::StubResponse{200, {}, "[00:01.00] la"};
    return web::testing::StubResponse{404, {}, "no"};
  });
  EXPECT_EQ(call("http_request", json{{"url", server.url("/lyrics")}}).text, R"("[00:01.00] la")");
  // A null form reads as no form. A status such as 404 becomes an error that names the status; the
  // body "no" does not reach the page.
  EXPECT_EQ(call("http_request", json{{"url", server.url("/x")}, {"form", nullptr}}).text, err("HTTP 404"));
  // A URL that is not for the web still gets its one reply, an error that names the URL. Just the
  // start is compared, as the cause after it may vary.
  Answer refused = call("http_request", json{{"url", "file:///etc/passwd"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(json::parse(refused.text).get<std::string>().starts_with("error sending request for url (file:///etc/passwd)"));
}

// A download's answer keeps its place among the transfers until the page has
// taken it: a page that holds every answer holds back the next download, and
// the one it lets go lets the next one run.
TEST_F(RouterTest, HttpRequestAnswersKeepTheirTransferUntilTaken) {
  web::testing::StubHttpServer server(
      [](const web::testing::StubRequest&) { return web::testing::StubResponse{200, {}, "body"}; });
  std::mutex mutex;
  std::vector<shell::Reply::Keep> held;  // what the page has not taken yet
  std::condition_variable answered;
  auto download = [&] {
    // A Reply made by hand, in place of the app's channel, receives the keep handle itself, so the
    // test decides when an answer counts as taken.
    shell::Reply reply([&](bool ok, std::string text, shell::Reply::Keep keep) {
      EXPECT_TRUE(ok) << text;
      EXPECT_TRUE(keep);
      // Answers may arrive on other threads, so `held` is touched only under the mutex.
      std::lock_guard lock(mutex);
      held.push_back(std::move(keep));
      answered.notify_all();
    });
    shell::Invocation inv{"http_request", json{{"url", server.url("/b")}}, "main", reply};
    ASSERT_TRUE(command_handler(app, inv));
  };
  auto wait_for_answers = [&](size_t n) {
    std::unique_lock lock(mutex);
    return answered.wait_for(lock, std::chrono::seconds(30), [&] { return held.size() >= n; });
  };
  // The `<=` starts one download more than the bound, so exactly one has to wait for a place.
  for (size_t i = 0; i <= web::kHttpMaxTransfers; ++i) download();
  ASSERT_TRUE(wait_for_answers(web::kHttpMaxTransfers));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // time for a download past the bound to go
  // The server's own count shows that the extra download has not been sent at all, rather than
  // merely not answered.
  EXPECT_EQ(server.requests().size(), web::kHttpMaxTransfers);
  {
    std::lock_guard lock(mutex);
    // Dropping the handle gives its place back, which is what lets the waiting download start.
    held.front().reset();  // the page takes one answer
  }
  // This wait also protects the test's locals: the last reply's callback refers to them and must
  // have run before they go.
  ASSERT_TRUE(wait_for_answers(web::kHttpMaxTransfers + 1));
  EXPECT_EQ(server.requests().size(), web::kHttpMaxTransfers + 1);
  std::lock_guard lock(mutex);
  held.clear();
}

// Modes, through entries of the test's own.
CommandResult throw_inline(Call&) { throw std::runtime_error("inline broke"); }
// Reports the thread it ran on beside the value, so the caller can check that async work leaves
// the main thread.
Task<CommandResult> async_echo(Call call) {
  auto v = call.args().value("v");
  if (!v) co_return error_text(v.error());
  co_return json{{"echo", *v}, {"on_main", call.app.is_main_thread()}};
}
// The argument is read before any work exists, so a bad one is refused without a pool job. The
// work holds its own copy of the number, because it runs after this function has returned.
std::expected<BlockingWork, json> blocking_sum(Call& call) {
  auto a = call.args().u32("a");
  if (!a) return std::unexpected(json(a.error()));
  return BlockingWork([n = *a]() -> CommandResult { return json(n + 1); });
}
// Preparing succeeds and the work itself throws, which exercises the failure of a job already
// handed over.
std::expected<BlockingWork, json> blocking_throws(Call&) {
  return BlockingWork([]() -> CommandResult { throw std::runtime_error("pool job broke"); });
}

TEST_F(RouterTest, ModesReplyExactlyOnce) {
  // The mode selects which of an entry's three function slots is run: inline first, then async,
  // then blocking. The slots that are not used stay null.
  const CommandEntry inline_throw{"t_inline", Mode::Inline, throw_inline};
  const CommandEntry async_entry{"t_async", Mode::Async, nullptr, async_echo};
  const CommandEntry blocking_entry{"t_block", Mode::Blocking, nullptr, nullptr, blocking_sum};
  const CommandEntry pool_fail{"t_pool", Mode::Blocking, nullptr, nullptr, blocking_throws};
  const CommandEntry pool_fail_file{"t_pool", Mode::Blocking, nullptr, nullptr, blocking_throws, PoolFailure::FileMessage};

  // Calls run_command directly, so these entries need no place in the command table that
  // command_handler searches.
  auto run = [&](const CommandEntry& e, json payload) {
    uint64_t id = next_id++;
    shell::Invocation inv{std::string(e.name), std::move(payload), "main", app.reply_channel("main", id)};
    run_command(app, inv, e);
    EXPECT_TRUE(runtime->drain());
    Answer a;
    for (const auto& m : app.page_messages()) {
      if (m.kind != PageMessage::Kind::Reply || m.call_id != id) continue;
      EXPECT_FALSE(a.replied);
      a.replied = true;
      a.ok = m.ok;
      a.text = m.json;
    }
    EXPECT_TRUE(a.replied) << e.name;
    return a;
  };
  // The text of an exception from an inline command goes to the page. One thrown in blocking work
  // does not: its reply is a fixed sentence, or an object with a `key` when the entry asks for
  // FileMessage.
  EXPECT_EQ(run(inline_throw, json::object()).text, err("inline broke"));
  EXPECT_EQ(run(async_entry, json{{"v", {1, 2}}}).text, R"({"echo":[1,2],"on_main":false})");
  EXPECT_EQ(run(blocking_entry, json{{"a", 41}}).text, "42");
  EXPECT_EQ(run(blocking_entry, json{{"a", -1}}).text,
            err("invalid args `a` for command `t_block`: invalid value: integer `-1`, expected u32"));
  EXPECT_EQ(run(pool_fail, json::object()).text, err("the command's work ended without a result"));
  EXPECT_EQ(json::parse(run(pool_fail_file, json::object()).text)["key"], "fileErr.detail");

  // Without the runtime, async work still gets its one reply.
  shell::fake::FakeApp bare;
  bare.add_window("main");
  shell::Invocation inv{"t_async", json::object(), "main", bare.reply_channel("main", 1)};
  run_command(bare, inv, async_entry);
  // No drain comes first: without a runtime the error reply must already be there when run_command
  // returns.
  ASSERT_EQ(bare.page_messages().size(), 1u);
  EXPECT_FALSE(bare.page_messages()[0].ok);
}

TEST(ReplyText, CompactAndSafeForBadUtf8) {
  EXPECT_EQ(reply_text(json{{"a", 1}, {"b", {true, nullptr}}}), R"({"a":1,"b":[true,null]})");
  // The byte 0xFF cannot occur in UTF-8, and nlohmann's dump throws on it by default. The reply
  // must carry U+FFFD in its place, which is the bytes EF BF BD.
  EXPECT_EQ(reply_text(json(std::string("x\xff"))), "\"x\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace tarnel::app
