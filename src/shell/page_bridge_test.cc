#include "shell/page_bridge.h"

#include <gtest/gtest.h>

namespace tarnel::shell {
namespace {

using nlohmann::json;

TEST(PageBridge, ParsesCallsWithArgsOrBytes) {
  auto call = parse_page_call(R"({"id":3,"cmd":"greet","args":{"name":"x"}})");
  ASSERT_TRUE(call);
  EXPECT_EQ(call->id, 3u);
  EXPECT_EQ(call->command, "greet");
  EXPECT_EQ(std::get<json>(call->payload), (json{{"name", "x"}}));

  auto bytes = parse_page_call(R"({"id":4,"cmd":"up","bytes":"AAEC/w=="})");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(std::get<Bytes>(bytes->payload), (Bytes{0, 1, 2, 255}));

  auto bare = parse_page_call(R"({"id":5,"cmd":"wifi_list"})");
  ASSERT_TRUE(bare);
  EXPECT_EQ(std::get<json>(bare->payload), json::object());
}

TEST(PageBridge, RefusesMalformedCalls) {
  for (const char* text : {"", "[]", R"({"cmd":"x"})", R"({"id":0,"cmd":"x"})", R"({"id":-1,"cmd":"x"})",
                           R"({"id":1.5,"cmd":"x"})", R"({"id":1})", R"({"id":1,"cmd":"x","bytes":"!!"})"})
    EXPECT_FALSE(parse_page_call(text)) << text;
}

TEST(PageBridge, MessagesAreJsonTheBridgeReads) {
  EXPECT_EQ(json::parse(reply_message(9, false, R"("Command x not found")")),
            (json{{"kind", "reply"}, {"id", 9}, {"ok", false}, {"value", "Command x not found"}}));
  EXPECT_EQ(json::parse(event_message("a\"b", R"({"v":[1,2]})")),
            (json{{"kind", "event"}, {"event", "a\"b"}, {"payload", {{"v", {1, 2}}}}}));
  EXPECT_EQ(receive_script("{}"), "window.__TARNEL_BRIDGE__&&window.__TARNEL_BRIDGE__.receive({})");
}

}  // namespace
}  // namespace tarnel::shell
