/*
 * Tests the built-in access table from three sides: its resolved contents, the answers of the
 * check and match functions for given inputs, and the replies a fake shell gives to page calls
 * under the policy. The tests share one table, which none of them changes, so they can run in any
 * order. The expected key counts follow from the facility list and the grants, so a change to
 * either has to be carried over here.
 */
#include "config/permissions.h"

#include <set>

#include <gtest/gtest.h>

#include "shell/fake/fake_shell.h"

namespace tarnel {
namespace {

using nlohmann::json;

TEST(Permissions, TableHoldsTheResolvedGrant) {
  const auto& table = access_table();
  // The core sets give 92 keys, opener:default two and allow-set-size one. allow-open-url adds a
  // second entry to an existing key, not a key of its own.
  ASSERT_EQ(table.allowed.size(), 95u);
  EXPECT_TRUE(table.denied.empty());
  EXPECT_FALSE(table.own_commands);
  size_t all_three = 0, two = 0;
  for (const auto& [key, entries] : table.allowed) {
    EXPECT_TRUE(key.starts_with("plugin:")) << key;
    std::set<std::string> labels;
    for (const auto& e : entries) {
      EXPECT_TRUE(e.local);
      EXPECT_TRUE(e.webviews.empty());
      labels.insert(e.windows.begin(), e.windows.end());
    }
    // Core keys come from both grants and so reach three labels; the two opener operations and
    // set_size come from the first grant only.
    if (labels == std::set<std::string>{"main", "settings", "radial"}) ++all_three;
    else if (labels == std::set<std::string>{"main", "settings"}) ++two;
    else ADD_FAILURE() << key;
  }
  EXPECT_EQ(all_three, 92u);
  EXPECT_EQ(two, 3u);

  // Keys keep the order of resolution: the core sets first, path leading.
  EXPECT_EQ(table.allowed.front().first, "plugin:path|resolve_directory");
  auto open_url = table.allowed_entries("plugin:opener|open_url");
  ASSERT_NE(open_url, nullptr);
  ASSERT_EQ(open_url->size(), 2u);
  // Entries follow the order of the permissions within the grant: opener:default first, without
  // scope data, then allow-open-url with the first id handed out.
  EXPECT_EQ((*open_url)[0].scope_id, std::nullopt);
  EXPECT_EQ((*open_url)[1].scope_id, 1u);
  EXPECT_EQ(table.command_scopes.at(1), (ScopeLists{{json{{"url", "spotify:*"}}}, {}}));
  EXPECT_EQ(table.global_scopes.size(), 1u);
  EXPECT_EQ(table.global_scopes.at("opener").allow,
            (std::vector<json>{json{{"url", "mailto:*"}}, json{{"url", "tel:*"}}, json{{"url", "http://*"}},
                               json{{"url", "https://*"}}}));
}

TEST(Permissions, CheckByWindowAndOrigin) {
  struct Case {
    const char* label;
    const char* command;
    bool local;
    bool allowed;
  };
  // Besides the grants per window, the cases cover facilities that are not granted, a wrong
  // capital, a trailing blank and an unknown label. settings_get is no plugin command, so even
  // "other" may call it from a local page, while a remote page may not.
  const Case cases[] = {
      {"main", "plugin:opener|open_url", true, true},
      {"settings", "plugin:opener|open_url", true, true},
      {"radial", "plugin:opener|open_url", true, false},
      {"main", "plugin:window|set_size", true, true},
      {"radial", "plugin:window|set_size", true, false},
      {"radial", "plugin:opener|reveal_item_in_dir", true, false},
      {"radial", "plugin:event|emit", true, true},
      {"radial", "plugin:path|resolve_directory", true, true},
      {"main", "plugin:window|set_position", true, false},
      {"main", "plugin:window|show", true, false},
      {"settings", "plugin:window|hide", true, false},
      {"main", "plugin:autostart|enable", true, false},
      {"main", "plugin:dialog|open", true, false},
      {"main", "plugin:opener|open_path", true, false},
      {"main", "plugin:window|internal_toggle_maximize", true, true},
      {"main", "plugin:app|shell_version", true, true},
      {"main", "plugin:Window|set_size", true, false},
      {"main", "plugin:window|set_size ", true, false},
      {"other", "plugin:event|listen", true, false},
      {"other", "settings_get", true, true},
      {"main", "settings_get", true, true},
      {"radial", "settings_get", true, true},
      {"settings", "settings_get", true, true},
      {"main", "settings_get", false, false},
      {"main", "plugin:event|listen", false, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(check_access(access_table(), c.command, c.label, c.local).has_value(), c.allowed)
        << c.label << " " << c.command << " local=" << c.local;
}

TEST(Permissions, OpenerUrlScope) {
  // For main the scope holds "spotify:*" from the command's own entry, followed by the opener's
  // four global patterns.
  auto scope = check_access(access_table(), "plugin:opener|open_url", "main", true);
  ASSERT_TRUE(scope);
  for (const char* url : {"spotify:search:Some Artist", "mailto:a@b.c", "tel:+62123", "http://x.org/a/b?c",
                          "https://www.google.com/search?q=a/b", "https://"})
    EXPECT_TRUE(opener_url_allowed(*scope, url)) << url;
  // The pattern has to cover the whole text in the same case, so the capitals and the leading
  // blank fail, and "spotify" lacks the colon.
  for (const char* url : {"file:///etc/passwd", "ftp://x", "javascript:alert(1)", "HTTPS://x", " https://x",
                          "spotify", ""})
    EXPECT_FALSE(opener_url_allowed(*scope, url)) << url;
}

TEST(Permissions, GlobMatch) {
  EXPECT_TRUE(glob_match("a*c*e", "abcdXe"));
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_TRUE(glob_match("main", "main"));
  EXPECT_FALSE(glob_match("main", "main2"));
  // However far the star reaches, the pattern must end in b and the text ends in c.
  EXPECT_FALSE(glob_match("a*b", "acbc"));
  EXPECT_TRUE(glob_match("a**b", "ab"));
}

// Through the shell's dispatch: refusals word the command as the page sent it.
TEST(Permissions, RefusedCallsRunNothing) {
  shell::fake::FakeApp app;
  app.add_window("main");
  app.add_window("radial");
  app.set_access_policy(access_policy(access_table()));
  int routed = 0;
  // Counts the calls that pass the policy and are left to the program; the opener call below is
  // answered without it.
  app.set_command_handler([&](shell::App&, shell::Invocation& inv) {
    ++routed;
    inv.reply.resolve("null");
    return true;
  });
  app.page_call("radial", "plugin:opener|open_url", json{{"url", "https://x.org"}});
  app.page_call("radial", "plugin:window|set_size", json{{"width", 10}, {"height", 10}});
  app.page_call("main", "plugin:opener|open_url", json{{"url", "file:///etc/passwd"}});
  app.page_call("main", "settings_get", json::object(), /*local=*/false);
  app.page_call("main", "plugin:opener|open_url", json{{"url", "spotify:search:x"}});
  app.page_call("radial", "settings_get", json::object());
  std::vector<std::string> replies;
  for (const auto& m : app.page_messages()) replies.push_back(m.json);
  // Replies come in the order of the calls. The first "null" answers the opener call, the second
  // comes from the handler above.
  EXPECT_EQ(replies, (std::vector<std::string>{
                         R"("Command plugin:opener|open_url not allowed by ACL")",
                         R"("Command plugin:window|set_size not allowed by ACL")",
                         R"("Not allowed to open url file:///etc/passwd")",
                         R"("Command settings_get not allowed by ACL")",
                         "null",
                         "null",
                     }));
  EXPECT_EQ(app.opened_urls(), std::vector<std::string>{"spotify:search:x"});
  // Only radial's local settings_get arrives here; the remote one is refused before routing.
  EXPECT_EQ(routed, 1);
  EXPECT_EQ(app.fake_window("radial")->ops(), std::vector<std::string>{});
}


// Every window, web-view and app operation the table grants is one the shell
// carries out: none of them answers as an unknown command.
TEST(Permissions, GrantedWindowOperationsAreImplemented) {
  shell::fake::FakeApp app;
  app.add_window("settings");
  app.set_access_policy(access_policy(access_table()));
  std::vector<std::string> asked;
  for (const auto& [key, entries] : access_table().allowed)
    if (key.starts_with("plugin:window|") || key.starts_with("plugin:webview|") || key.starts_with("plugin:app|")) {
      asked.push_back(key);
      app.page_call("settings", key, json{{"x", 1}, {"y", 1}, {"width", 10}, {"height", 10}});
    }
  // 29 window keys (the 28 default ones and set_size), 4 web-view keys and 8 app keys.
  ASSERT_EQ(asked.size(), 41u);
  auto messages = app.page_messages();
  ASSERT_EQ(messages.size(), asked.size());
  // Replies are paired with calls by index, hence the size check before. Another error text would
  // pass; only the unknown-command answer fails.
  for (size_t i = 0; i < asked.size(); ++i)
    EXPECT_NE(messages[i].json, json(shell::not_found_text(asked[i])).dump()) << asked[i];
}

}  // namespace
}  // namespace tarnel
