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

std::string nested(const std::string& head, int depth, const std::string& tail) {
  return head + std::string(size_t(depth), '[') + std::string(size_t(depth), ']') + tail;
}

// Deep nesting used to overflow the stack in recursive JSON code; now it is
// refused while reading, and the id read before it gets the refusal.
TEST(PageBridge, RefusesDeepMessagesKeepingTheirId) {
  auto deep = parse_page_call(nested(R"({"id":7,"cmd":"settings_save","args":)", 1'000'000, "}"));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().id, 7u);
  EXPECT_EQ(deep.error().error, "page call nested deeper than 256 levels");

  // The message object is the first level.
  EXPECT_TRUE(parse_page_call(nested(R"({"id":1,"cmd":"x","args":)", kMaxPageMessageDepth - 1, "}")));
  EXPECT_FALSE(parse_page_call(nested(R"({"id":1,"cmd":"x","args":)", kMaxPageMessageDepth, "}")));

  // The id after the deep part is found all the same.
  auto late = parse_page_call(R"({"args":)" + nested("", 300, "") + R"(,"cmd":"greet","id":77})");
  ASSERT_FALSE(late);
  EXPECT_EQ(late.error().id, 77u);
  EXPECT_EQ(late.error().error, "page call nested deeper than 256 levels");
  EXPECT_EQ(parse_page_call(R"({"id":77,"id":"x","cmd":"greet"})").error().id, 0u);

  // A nested "id" is not the call's.
  EXPECT_EQ(parse_page_call(R"({"args":{"id":5},"cmd":1})").error().id, 0u);
  EXPECT_EQ(parse_page_call(R"({"id":9,"cmd":"x",)").error().id, 9u);
}

// Text cut inside a surrogate pair reads as U+FFFD; whole pairs and escaped
// backslashes stay as they are.
TEST(PageBridge, LoneSurrogatesReadAsReplacement) {
  struct Case {
    const char* args;
    std::string want;
  } cases[] = {
      {R"("a\ud83d")", "a\xEF\xBF\xBD"},
      {R"("\ude00b")", "\xEF\xBF\xBD" "b"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {R"("\ud83d\ud83d\ude00")", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {R"("\\ud83d")", "\\ud83d"},
      {"\"\xED\xA0\xBD\"", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate in raw bytes
  };
  for (const auto& c : cases) {
    auto call = parse_page_call(std::string(R"({"id":2,"cmd":"x","args":)") + c.args + "}");
    ASSERT_TRUE(call) << c.args;
    EXPECT_EQ(std::get<json>(call->payload), json(c.want)) << c.args;
  }
}

TEST(PageBridge, MessagesAreJsonTheBridgeReads) {
  EXPECT_EQ(json::parse(reply_message(9, false, R"("Command x not found")")),
            (json{{"kind", "reply"}, {"id", 9}, {"ok", false}, {"value", "Command x not found"}}));
  EXPECT_EQ(json::parse(event_message("a\"b", R"({"v":[1,2]})")),
            (json{{"kind", "event"}, {"event", "a\"b"}, {"payload", {{"v", {1, 2}}}}}));
  EXPECT_EQ(receive_script("{}"), "window.__TARNEL_BRIDGE__&&queueMicrotask(()=>window.__TARNEL_BRIDGE__.receive({}))");
}

}  // namespace
}  // namespace tarnel::shell
