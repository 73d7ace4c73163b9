/*
 * Checks how one line of JSON text becomes an automation request and how answers are written back
 * as JSON. The parser hands back the request or an error, and writes the caller's id through its
 * second argument in both cases, so that a refusal can still be matched to its question. The tests
 * cover defaults for absent members, refusal of wrong types, and answers built from text that is
 * not UTF-8.
 */
#include "shell/automation_request.h"

#include <gtest/gtest.h>

namespace tarnel::shell {
namespace {

using nlohmann::json;
using Op = AutomationRequest::Op;

TEST(AutomationRequest, ReadsEachOpWithItsDefaults) {
  json id;
  auto eval = parse_automation_request(R"({"id":1,"js":"1+1"})", id);
  ASSERT_TRUE(eval);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(eval->op, Op::Eval);
  EXPECT_EQ(eval->label, "main");
  EXPECT_EQ(eval->js, "1+1");

  // The payload comes back as JSON text, so it is parsed again before comparing; spacing does not
  // matter then.
  auto emit = parse_automation_request(R"({"id":2,"op":"emit","event":"e","payload":{"a":[1]},"count":3})", id);
  ASSERT_TRUE(emit);
  EXPECT_EQ(emit->op, Op::Emit);
  EXPECT_EQ(emit->event, "e");
  EXPECT_EQ(json::parse(emit->payload), (json{{"a", {1}}}));
  EXPECT_EQ(emit->count, 3);
  // The same id variable still holds 2 here. A line without an id must overwrite it with null, or
  // the answer would go to the previous request.
  auto bare_emit = parse_automation_request(R"({"op":"emit","event":"e"})", id);
  ASSERT_TRUE(bare_emit);
  EXPECT_EQ(id, nullptr);
  EXPECT_EQ(bare_emit->payload, "null");
  EXPECT_EQ(bare_emit->count, 1);

  auto menu = parse_automation_request(R"({"id":"m","op":"menu","menuId":"quit"})", id);
  ASSERT_TRUE(menu);
  EXPECT_EQ(id, "m");
  EXPECT_EQ(menu->menu_id, "quit");
  auto close = parse_automation_request(R"({"id":3,"op":"close","label":"settings"})", id);
  ASSERT_TRUE(close);
  EXPECT_EQ(close->op, Op::Close);
  EXPECT_EQ(close->label, "settings");
  auto windows = parse_automation_request(R"({"id":4,"op":"windows"})", id);
  ASSERT_TRUE(windows);
  EXPECT_EQ(windows->op, Op::Windows);
  auto world = parse_automation_request(R"({"id":5,"op":"world","change":{"devices":{"power":{"acLine":1}}}})", id);
  ASSERT_TRUE(world);
  EXPECT_EQ(world->op, Op::World);
  EXPECT_EQ(json::parse(world->change), (json{{"devices", {{"power", {{"acLine", 1}}}}}}));
  // A world request without a change is valid: the change stays an empty string, which is not JSON
  // text.
  auto look = parse_automation_request(R"({"id":6,"op":"world"})", id);
  ASSERT_TRUE(look);
  EXPECT_EQ(look->op, Op::World);
  EXPECT_EQ(look->change, "");
}

TEST(AutomationRequest, WrongTypesAreErrorsThatKeepTheId) {
  // Each of these threw from nlohmann's value() before, ending the process.
  for (const char* line : {
           R"({"id":7,"op":1})",
           R"({"id":7,"op":null,"js":"1"})",
           R"({"id":7,"op":"emit","event":2})",
           R"({"id":7,"op":"emit","event":"e","count":"3"})",
           R"({"id":7,"op":"emit","event":"e","count":1.5})",
           R"({"id":7,"op":"emit","event":"e","count":-1})",
           R"({"id":7,"op":"emit","event":"e","count":99999999999})",
           R"({"id":7,"op":"emit","event":"e","count":18446744073709551615})",
           R"({"id":7,"op":"menu","menuId":{}})",
           R"({"id":7,"op":"close","label":[]})",
           R"({"id":7,"js":"1","label":5})",
           R"({"id":7,"js":5})",
           R"({"id":7})",
           R"({"id":7,"op":"reboot"})",
           R"({"id":7,"op":"world","change":[1]})",
       }) {
    // Starts as null, so a 7 afterwards can only have come from the refused line.
    json id;
    auto r = parse_automation_request(line, id);
    EXPECT_FALSE(r) << line;
    EXPECT_EQ(id, 7) << line;
    auto answer = json::parse(automation_error(id, r ? "" : r.error()));
    EXPECT_EQ(answer["id"], 7);
    EXPECT_EQ(answer["ok"], false);
    EXPECT_TRUE(answer["error"].is_string());
  }
  // None of these is a JSON object, so there is no id to read; the 1 set beforehand must be
  // replaced by null.
  for (const char* line : {"", "[1]", "{", "\"x\""}) {
    json id = 1;
    EXPECT_FALSE(parse_automation_request(line, id)) << line;
    EXPECT_EQ(id, nullptr);
  }
}

TEST(AutomationRequest, AnswersNeverThrowOnBadText) {
  // A script's error text is not ours to trust: invalid UTF-8 is replaced.
  auto answer = json::parse(automation_error(1, "bad \xff byte"));
  // The three bytes are U+FFFD in UTF-8, the replacement character.
  EXPECT_EQ(answer["error"], "bad \xEF\xBF\xBD byte");
  EXPECT_EQ(json::parse(automation_ok(2, json{{"v", 1}})), (json{{"id", 2}, {"ok", true}, {"value", {{"v", 1}}}}));
}

}  // namespace
}  // namespace tarnel::shell
