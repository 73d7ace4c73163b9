/*
 * Runs pairs of JSON texts through the comparison, parsing each so that the parser picks the
 * number type as it would for real input.
 */
#include <gtest/gtest.h>

#include "common/json_equal.h"

namespace tarnel {
namespace {

using nlohmann::json;

TEST(JsonEqual, TellsIntegersFromFractionsAndSignKinds) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"1", "1", true},
      {"1", "1.0", false},
      {"1.5", "1.5", true},
      {"-1", "-1", true},
      {"-1", "-1.0", false},
      {"0", "-0", true},  // both parse as non-negative integers
      {"\"a\"", "\"a\"", true},
      {"\"a\"", "\"b\"", false},
      {"true", "1", false},
      {"null", "null", true},
      {"[1,2]", "[1,2]", true},
      {"[1,2]", "[2,1]", false},
      {"[1]", "[1,1]", false},
      {R"({"lat":1,"lon":2.5})", R"({"lon":2.5,"lat":1})", true},
      {R"({"lat":1,"lon":2})", R"({"lat":1.0,"lon":2})", false},
      {R"({"a":1})", R"({"a":1,"b":null})", false},
      {R"({"a":{"b":[1,{"c":"x"}]}})", R"({"a":{"b":[1,{"c":"x"}]}})", true},
      {R"({"a":{"b":[1,{"c":"x"}]}})", R"({"a":{"b":[1,{"c":"y"}]}})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json_equal(json::parse(c.a), json::parse(c.b)), c.equal) << c.a << " vs " << c.b;
    // The swapped order is checked too, because the object branch walks only the left side's keys:
    // `{"a":1}` against `{"a":1,"b":null}` is told apart by size alone, with no lookup of `b`.
    EXPECT_EQ(json_equal(json::parse(c.b), json::parse(c.a)), c.equal) << c.b << " vs " << c.a;
  }
}

}  // namespace
}  // namespace tarnel
