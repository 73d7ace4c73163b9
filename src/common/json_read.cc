/*
 * Turns a JSON value into the words an error message uses for it. Scalars are named with their
 * value and containers by kind only, so a large array or object cannot swell the message. The two
 * refusal texts differ in their opening words and share the same description.
 */
#include "common/json_read.h"

#include <fmt/format.h>

namespace tarnel {

using nlohmann::json;

std::string describe_json(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_integer:
      return fmt::format("integer `{}`", v.get<int64_t>());
    case json::value_t::number_unsigned:
      return fmt::format("integer `{}`", v.get<uint64_t>());
    case json::value_t::number_float:
      // The writer's text is the shortest that reads back as the same double.
      return fmt::format("floating point `{}`", v.dump());
    case json::value_t::string:
      // dump adds the quotes and escapes. Invalid UTF-8 becomes the replacement character; the
      // default strict handler would throw while the message is being built.
      return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    case json::value_t::binary:
      return "byte array";
    case json::value_t::discarded:
      break;
  }
  // Reached only by a discarded value.
  return "unit";
}

std::string invalid_type_text(const json& v, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", describe_json(v), expected);
}

std::string invalid_value_text(const json& v, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", describe_json(v), expected);
}

}  // namespace tarnel
