/*
 * Checks the headless shell double through its public calls, so that other native tests can rely
 * on the behaviour asserted here. Each test builds its own FakeApp, acts through windows, app
 * services or page calls, and then reads back recorded state, operations or page messages. Replies
 * to page calls are read straight after the calls, without run_pending(), so they have to be made
 * while the call runs. Reply values are JSON text, which is why expected strings carry their own
 * quotes. Several checks compare a whole log in order, so adding or moving a call also changes the
 * expected list.
 */
#include "shell/fake/fake_shell.h"

#include "shell/report_memory.h"

#include <thread>

#include <gtest/gtest.h>

namespace tarnel::shell::fake {
namespace {

using nlohmann::json;

// State is kept in physical pixels while the log keeps the arguments as the caller gave them. With
// scale 1.5, position 10,20 becomes 15,30 and size 600x60 becomes 900x90, yet the log still reads
// "10,20" and "600x60". The scale has to be set before the two calls, since it is applied when
// they run.
TEST(FakeShell, WindowOperationsChangeStateAndAreRecorded) {
  FakeApp app;
  auto w = app.add_window("main");
  // Going through edit() changes the state without leaving an entry in ops(), so the exact list
  // compared below holds just the four operations.
  w->edit([](FakeWindowState& s) { s.scale_factor = 1.5; });
  ASSERT_TRUE(w->set_position(LogicalPosition{10, 20}));
  ASSERT_TRUE(w->set_size(LogicalSize{600, 60}));
  ASSERT_TRUE(w->hide());
  ASSERT_TRUE(w->set_always_on_top(true));
  auto s = w->state();
  EXPECT_EQ(s.position, (PhysicalPosition{15, 30}));
  EXPECT_EQ(s.size, (PhysicalSize{900, 90}));
  EXPECT_FALSE(s.visible);
  EXPECT_TRUE(s.always_on_top);
  EXPECT_EQ(w->ops(), (std::vector<std::string>{"set_position 10,20", "set_size 600x60", "hide", "set_always_on_top 1"}));

  // The error reaches getters as well as operations. It has to be cleared before close(), which
  // would otherwise fail too.
  w->set_error("window gone");
  EXPECT_EQ(w->show().error(), "window gone");
  EXPECT_EQ(w->outer_position().error(), "window gone");
  w->set_error(std::nullopt);
  ASSERT_TRUE(w->close());
  // Closing takes the window out of the app's lookup. The shared pointer held here still keeps the
  // object itself alive.
  EXPECT_EQ(app.window("main"), nullptr);
}

// The window's centre decides its monitor, not its corner. At 1400,10 with size 100x50 the centre
// is 1450,35, inside the right monitor, which spans x from 1000 to 2000.
TEST(FakeShell, CurrentMonitorFollowsTheWindowCentre) {
  FakeApp app;
  Monitor left{.name = "a", .position = {0, 0}, .size = {1000, 800}, .work_area = {{0, 0}, {1000, 760}}};
  Monitor right{.name = "b", .position = {1000, 0}, .size = {1000, 800}, .work_area = {{1000, 0}, {1000, 800}}};
  app.set_monitors({left, right}, 1);
  auto w = app.add_window("main");
  w->edit([](FakeWindowState& s) { s.position = {1400, 10}; s.size = {100, 50}; });
  EXPECT_EQ(w->current_monitor().value(), right);
  // The size stays 100x50, so the centre moves to -4950,25. No monitor holds that point, and the
  // answer is a successful empty value, not an error.
  w->edit([](FakeWindowState& s) { s.position = {-5000, 0}; });
  EXPECT_EQ(w->current_monitor().value(), std::nullopt);
  // The primary monitor comes from the index passed to set_monitors, here 1, and does not depend
  // on where a window is.
  EXPECT_EQ(app.primary_monitor().value(), right);
}

// Posting happens on a second thread, but the closures run on the thread that calls run_pending(),
// so `order` is touched by one thread only and needs no lock.
TEST(FakeShell, PostedClosuresRunInOrderOnDemand) {
  FakeApp app;
  std::vector<int> order;
  std::thread t([&] {
    EXPECT_FALSE(app.is_main_thread());
    ASSERT_TRUE(app.post([&] {
      order.push_back(1);
      // This post is made while the queue is being run, when closure 2 is already waiting, so it
      // lands behind it. The order is therefore 1, 2, 3, and the nested closure counts towards the
      // returned 3.
      ASSERT_TRUE(app.post([&] { order.push_back(3); }));
    }));
    ASSERT_TRUE(app.post([&] { order.push_back(2); }));
  });
  // Joining first ensures both outer closures are queued before the count is checked, and that the
  // locals captured by reference are still alive.
  t.join();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(app.run_pending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  app.set_loop_gone(true);
  EXPECT_FALSE(app.post([] {}));
}

// Native listeners and page messages are two separate outlets of one emit. Neither "settings" nor
// "radial" exists as a window here, yet messages to them are still recorded by label.
TEST(FakeShell, EventsAndRepliesKeepTheirOrder) {
  FakeApp app;
  std::string seen;
  auto id = app.listen("ping", [&](const std::string& p) { seen = p; });
  auto reply = app.reply_channel("settings", 7);
  ASSERT_TRUE(app.emit("settings-changed", "{}"));
  reply.resolve("null");
  reply.reject_text("late");  // dropped: one reply per call
  // The native listener hears this although the event is addressed to one window label: `seen`
  // becomes "1".
  ASSERT_TRUE(app.emit_to("radial", "ping", "1"));
  // A name with a space is refused and leaves no page message, which is why the log below has four
  // entries, not five.
  EXPECT_FALSE(app.emit("bad name", "1"));
  app.unlisten(id);
  // With the listener removed, `seen` stays "1", but the event is still recorded for the pages as
  // the fourth message.
  ASSERT_TRUE(app.emit("ping", "2"));
  EXPECT_EQ(seen, "1");

  auto log = app.page_messages();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].event, "settings-changed");
  EXPECT_EQ(log[1].kind, PageMessage::Kind::Reply);
  EXPECT_EQ(log[1].call_id, 7u);
  EXPECT_EQ(log[1].json, "null");
  EXPECT_EQ(log[2].label, "radial");
}

// Reports go out only on change, so a page that listens later is handed the
// last one, right after its listen is answered; a plain event is not kept.
TEST(FakeShell, APageThatListensLaterHearsTheLastReport) {
  FakeApp app;
  app.add_window("main");
  app.add_window("radial");
  // Grants every command an empty scope, so access plays no part in this test. The URL rule is not
  // reached, as no call opens a URL.
  app.set_access_policy({.check = [](std::string_view, std::string_view, bool) -> std::optional<CommandScope> {
                           return CommandScope{};
                         },
                         .url_allowed = [](const CommandScope&, std::string_view) { return false; }});
  ASSERT_TRUE(emit_report(app, "clock-timer-update", R"({"state":"none"})"));
  // The second report replaces the first as the one kept for late listeners, so the replay carries
  // "hidden", not "none".
  ASSERT_TRUE(emit_report(app, "clock-timer-update", R"({"state":"hidden"})"));
  ASSERT_TRUE(app.emit("tarnel-backdrop", "1"));
  // Empties the log so that the four messages counted below come from the page calls alone. The
  // kept report survives this, as the replay shows.
  app.clear_page_messages();

  app.page_call("main", "plugin:event|listen", json{{"event", "clock-timer-update"}});
  app.page_call("main", "plugin:event|listen", json{{"event", "tarnel-backdrop"}});
  app.page_call("main", "plugin:event|unlisten", json{{"event", "clock-timer-update"}});

  auto log = app.page_messages();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].kind, PageMessage::Kind::Reply);
  EXPECT_EQ(log[1].kind, PageMessage::Kind::Event);
  EXPECT_EQ(log[1].label, "main");
  EXPECT_EQ(log[1].event, "clock-timer-update");
  EXPECT_EQ(log[1].json, R"({"state":"hidden"})");
  EXPECT_EQ(log[2].kind, PageMessage::Kind::Reply);  // the backdrop's listen: nothing kept
  EXPECT_EQ(log[3].kind, PageMessage::Kind::Reply);  // unlisten replays nothing
}

TEST(FakeShell, PageCallsGoThroughAccessShellOperationsAndHandler) {
  FakeApp app;
  app.add_window("main");
  app.set_command_handler([](App&, Invocation& inv) {
    // Returning false tells the shell that the command is not the handler's, and the page then
    // gets the "not found" reply. Returning true means the handler has taken the call and sees to
    // the reply.
    if (inv.command != "greet") return false;
    inv.reply.resolve(json("hi " + inv.window_label).dump());
    return true;
  });
  // Two separate grounds for refusal: a call that is not local gets nothing, and a plugin command
  // is open to "main" alone. Both end in the same "not allowed by ACL" reply.
  app.set_access_policy({.check = [](std::string_view cmd, std::string_view label, bool local)
                                -> std::optional<CommandScope> {
                           if (!local) return std::nullopt;
                           if (cmd.starts_with("plugin:") && label != "main") return std::nullopt;
                           return CommandScope{};
                         },
                         .url_allowed = [](const CommandScope&, std::string_view url) {
                           return url.starts_with("https://");
                         }});
  app.set_directory(Directory::Desktop, "/home/u/Desktop");

  app.page_call("main", "greet", json::object());
  app.page_call("main", "nope", json::object());
  app.page_call("main", "greet", json::object(), /*local=*/false);
  app.page_call("radial", "plugin:event|listen", json{{"event", "x"}});
  app.page_call("main", "plugin:event|listen", json{{"event", "settings-changed"}});
  // The command itself passes the access check here. It is the scope's URL rule that refuses the
  // address, hence the different wording of the reply.
  app.page_call("main", "plugin:opener|open_url", json{{"url", "file:///etc/passwd"}});
  app.page_call("main", "plugin:opener|open_url", json{{"url", "https://example.org"}});
  app.page_call("main", "plugin:path|resolve_directory", json{{"directory", "Desktop"}});
  // This call lacks height, while the next has both keys but a string for width. They draw two
  // different messages, "missing required key" and "invalid type".
  app.page_call("main", "plugin:window|set_size", json{{"width", 300}});
  app.page_call("main", "plugin:window|set_size", json{{"width", "300"}, {"height", 100}});

  std::vector<std::pair<bool, std::string>> replies;
  for (const auto& m : app.page_messages()) replies.emplace_back(m.ok, m.json);
  EXPECT_EQ(replies, (std::vector<std::pair<bool, std::string>>{
                         {true, R"("hi main")"},
                         {false, R"("Command nope not found")"},
                         {false, R"("Command greet not allowed by ACL")"},
                         {false, R"("Command plugin:event|listen not allowed by ACL")"},
                         {true, "null"},
                         {false, R"("Not allowed to open url file:///etc/passwd")"},
                         {true, "null"},
                         {true, R"("/home/u/Desktop")"},
                         {false, "\"invalid args `height` for command `plugin:window|set_size`: command "
                                 "plugin:window|set_size missing required key height\""},
                         // worded as the router words its own commands' mismatches
                         {false, "\"invalid args `width` for command `plugin:window|set_size`: invalid type: string "
                                 "\\\"300\\\", expected f64\""},
                     }));
  // The refused file URL must not reach the opener, so only the https one is recorded.
  EXPECT_EQ(app.opened_urls(), std::vector<std::string>{"https://example.org"});
  EXPECT_EQ(app.subscriptions("main"), std::vector<std::string>{"settings-changed"});
}

// Every message whose id can be read gets exactly one answer, also when the
// rest cannot be taken; one without a readable id gets none.
TEST(FakeShell, UnreadableMessagesAreAnsweredByTheirId) {
  FakeApp app;
  app.add_window("main");
  app.set_command_handler([](App&, Invocation& inv) {
    // Echoes the parsed arguments, so the reply shows what the parser made of the message text.
    inv.reply.resolve(std::get<json>(inv.payload).dump());
    return true;
  });
  // The raw string passes the escape to the parser unchanged. It is half of a surrogate pair,
  // which has no UTF-8 form, so it is replaced by U+FFFD, the bytes EF BF BD, and the call still
  // succeeds.
  app.page_message("main", R"({"id":1,"cmd":"echo","args":"cut \ud83d"})");
  // The brackets are never closed, but the depth limit is hit first, so the reply speaks of
  // nesting and not of bad JSON.
  app.page_message("main", R"({"id":2,"cmd":"echo","args":)" + std::string(5000, '[') + "}");
  app.page_message("main", R"({"id":3,"cmd":7})");
  app.page_message("main", R"({"id":4,"cmd":"echo","args":tru)");
  app.page_message("main", R"({"cmd":"echo"})");
  app.page_message("main", "\x01");
  // Too deep before its id: the id is read past the deep part.
  app.page_message("main", R"({"args":)" + std::string(300, '[') + std::string(300, ']') + R"(,"cmd":"greet","id":77})");
  // Unlike the message before it, the brackets stay open, so the id lies inside the deep part and
  // does not count as the call's own. No answer is sent.
  app.page_message("main", R"({"args":)" + std::string(300, '[') + R"(,"cmd":"greet","id":78})");
  std::vector<std::tuple<uint64_t, bool, std::string>> replies;
  for (const auto& m : app.page_messages()) replies.emplace_back(m.call_id, m.ok, m.json);
  // Eight messages go in and five answers come out: the one without an id, the control byte and id
  // 78 stay silent.
  EXPECT_EQ(replies, (std::vector<std::tuple<uint64_t, bool, std::string>>{
                         {1, true, "\"cut \xEF\xBF\xBD\""},
                         {2, false, R"("page call nested deeper than 256 levels")"},
                         {3, false, R"("page call without a command name")"},
                         {4, false, R"("page call is not a JSON object")"},
                         {77, false, R"("page call nested deeper than 256 levels")"},
                     }));
}

// The pages' window queries answer from the shell's own calls, on the window
// the call names or else the caller's, in the shapes the page reads.
TEST(FakeShell, WindowQueriesFromPages) {
  FakeApp app;
  Monitor left{.name = "a", .position = {0, 0}, .size = {1000, 800}, .work_area = {{0, 0}, {1000, 760}}};
  Monitor right{.name = "b", .position = {1000, 0}, .size = {1000, 800}, .work_area = {{1000, 0}, {1000, 800}},
                .scale_factor = 2};
  app.set_monitors({left, right}, 0);
  app.set_cursor_position({1500, 20});
  WindowConfig settings{.label = "settings", .title = "Settings", .width = 400, .height = 300};
  // The window keeps the default scale of 1, so the logical 1100,100 is also its physical
  // position. Its centre, 1300,250, lies on the right monitor.
  settings.position = LogicalPosition{1100, 100};
  settings.resizable = false;
  settings.theme = Theme::Dark;
  app.add_window(settings);
  app.add_window("main");

  struct Case {
    std::string command;
    json args;
    bool ok;
    json value;
  };
  const json pos{{"x", 1100}, {"y", 100}}, size{{"width", 400}, {"height", 300}};
  const json right_json{{"name", "b"},
                        {"position", {{"x", 1000}, {"y", 0}}},
                        {"size", {{"width", 1000}, {"height", 800}}},
                        {"workArea", {{"position", {{"x", 1000}, {"y", 0}}}, {"size", {{"width", 1000}, {"height", 800}}}}},
                        {"scaleFactor", 2.0}};
  // Order matters: is_maximized expects true because internal_toggle_maximize ran before it. The
  // monitor_from_point rows pin the edges as half-open: x 1999 is on the right monitor, while x
  // 2000 is on none.
  const std::vector<Case> cases = {
      {"plugin:window|title", json::object(), true, "Settings"},
      {"plugin:window|title", {{"label", "main"}}, true, ""},
      {"plugin:window|title", {{"label", "gone"}}, false, "window not found"},
      {"plugin:window|inner_position", json::object(), true, pos},
      {"plugin:window|outer_size", json::object(), true, size},
      {"plugin:window|is_resizable", json::object(), true, false},
      {"plugin:window|is_maximizable", json::object(), true, true},
      {"plugin:window|is_visible", json::object(), true, true},
      {"plugin:window|theme", json::object(), true, "dark"},
      {"plugin:window|theme", {{"label", "main"}}, true, nullptr},
      {"plugin:window|current_monitor", json::object(), true, right_json},
      {"plugin:window|monitor_from_point", {{"x", 1999}, {"y", 799}}, true, right_json},
      {"plugin:window|monitor_from_point", {{"x", 2000}, {"y", 0}}, true, nullptr},
      {"plugin:window|monitor_from_point", {{"x", "1"}, {"y", 0}}, false,
       "invalid args `x` for command `plugin:window|monitor_from_point`: invalid type: string \"1\", expected f64"},
      {"plugin:window|available_monitors", json::object(), true, json::array({json{{"name", "a"}}, right_json})},
      {"plugin:window|cursor_position", json::object(), true, {{"x", 1500}, {"y", 20}}},
      {"plugin:window|get_all_windows", json::object(), true, {"settings", "main"}},
      {"plugin:window|internal_toggle_maximize", json::object(), true, nullptr},
      {"plugin:window|is_maximized", json::object(), true, true},
      {"plugin:window|activity_name", json::object(), false, "not available on this platform"},
      {"plugin:webview|get_all_webviews", json::object(), true,
       {{{"label", "settings"}, {"windowLabel", "settings"}}, {{"label", "main"}, {"windowLabel", "main"}}}},
      {"plugin:webview|webview_size", json::object(), true, size},
      {"plugin:app|supports_multiple_windows", json::object(), true, true},
      {"plugin:app|register_listener", {{"event", "back"}}, false, "not available on this platform"},
      {"plugin:window|no_such_op", json::object(), false, "Command plugin:window|no_such_op not found"},
  };
  // All calls come from "settings"; a row reaches another window only by giving a label in its
  // arguments.
  for (const auto& c : cases) app.page_call("settings", c.command, c.args);
  auto messages = app.page_messages();
  // Replies are matched to rows by index, so a missing or extra one would shift all that follow.
  // The assertion stops the test before that, and before any index runs past the end.
  ASSERT_EQ(messages.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].command + " " + cases[i].args.dump());
    EXPECT_EQ(messages[i].ok, cases[i].ok);
    json value = json::parse(messages[i].json);
    // Monitors are compared by the members the case names.
    if (cases[i].command == "plugin:window|available_monitors") {
      ASSERT_EQ(value.size(), 2u);
      EXPECT_EQ(value[0]["name"], "a");
      EXPECT_EQ(value[1], right_json);
    } else {
      EXPECT_EQ(value, cases[i].value);
    }
  }
  // The queries leave no trace in the window's log; only the call that changes state does.
  EXPECT_EQ(app.fake_window("settings")->ops(), std::vector<std::string>{"toggle_maximize"});
}

// A folder whose name is not UTF-8 cannot travel as JSON text: the call is
// refused with a clear error instead of throwing out of the page's call.
TEST(FakeShell, FolderNotInUtf8IsRefused) {
  FakeApp app;
  app.add_window("main");
  // A lone byte E9 opens a three-byte UTF-8 sequence that is never completed, so the path is
  // invalid as UTF-8.
  app.set_directory(Directory::Desktop, "/home/u/Bureau\xe9");
  app.page_call("main", "plugin:path|resolve_directory", json{{"directory", "Desktop"}});
  auto messages = app.page_messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].ok);
  // rfind with start 0 matches only at the beginning, making this a prefix test. What follows the
  // prefix, where the bad byte was, is left unchecked.
  EXPECT_EQ(json::parse(messages[0].json).get<std::string>().rfind("path is not valid UTF-8: /home/u/Bureau", 0), 0u);
}

TEST(FakeShell, ServicesRecordTheirCalls) {
  FakeApp app;
  auto& autostart = app.fake_autostart();
  // The error touches the query alone, so enable() still succeeds. The failed query is
  // nevertheless listed in calls().
  autostart.set_query_error("registry down");
  EXPECT_FALSE(app.autostart().is_enabled());
  EXPECT_TRUE(app.autostart().enable());
  EXPECT_TRUE(autostart.enabled());
  EXPECT_EQ(autostart.calls(), (std::vector<std::string>{"is_enabled", "enable"}));

  TrayIconSpec spec;
  spec.id = "tarnel-tray";
  auto tray = app.create_tray_icon(spec);
  ASSERT_TRUE(tray);
  ASSERT_TRUE((*tray)->set_menu(Menu{{MenuItem{.id = "a", .text = "A"}}}));
  // The menu was set through the interface pointer and is read through the lookup by id, which
  // shows that both reach the same icon.
  EXPECT_EQ(app.fake_tray("tarnel-tray")->menu().items.size(), 1u);
  app.set_tray_error("no tray");
  spec.id = "x";
  EXPECT_FALSE(app.create_tray_icon(spec));

  app.queue_folder_answer(std::optional<std::filesystem::path>("/tmp/a"));
  EXPECT_EQ(app.pick_folder(nullptr, std::nullopt, "T").value(), std::filesystem::path("/tmp/a"));
  // The queue held one answer, used up by the call before. An empty queue answers "cancelled",
  // which is a success without a path.
  EXPECT_EQ(app.pick_folder(nullptr, std::nullopt, std::nullopt).value(), std::nullopt);
  // The exit request only records its code, so the test process carries on and can read it.
  ASSERT_TRUE(app.request_exit(0));
  EXPECT_EQ(app.exit_code(), 0);
}

}  // namespace
}  // namespace tarnel::shell::fake
