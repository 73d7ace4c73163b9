#pragma once
// What strict JSON readers (settings record, command arguments) say when a
// value does not fit: "invalid type: integer `5`, expected a string". One
// wording everywhere, so the page can show any of them alike.
#include <limits>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tarnel {

// The value as a refusal names it: "null", "boolean `true`", "integer `5`",
// "floating point `1.5`" (shortest round-trip text), "string \"x\"",
// "sequence", "map".
std::string describe_json(const nlohmann::json& v);

// "invalid type: {found}, expected {expected}"
std::string invalid_type_text(const nlohmann::json& v, std::string_view expected);
// "invalid value: {found}, expected {expected}": the right kind, out of range.
std::string invalid_value_text(const nlohmann::json& v, std::string_view expected);

// A JSON integer within T's range. A fraction (even 2.0) is the wrong type.
template <typename T>
Result<T> read_integer(const nlohmann::json& v, std::string_view expected) {
  constexpr auto lo = std::numeric_limits<T>::min();
  constexpr auto hi = std::numeric_limits<T>::max();
  if (v.type() == nlohmann::json::value_t::number_integer) {
    int64_t n = v.get<int64_t>();
    if (n < static_cast<int64_t>(lo) || (n >= 0 && static_cast<uint64_t>(n) > static_cast<uint64_t>(hi)))
      return fail(invalid_value_text(v, expected));
    return static_cast<T>(n);
  }
  if (v.type() == nlohmann::json::value_t::number_unsigned) {
    uint64_t n = v.get<uint64_t>();
    if (n > static_cast<uint64_t>(hi)) return fail(invalid_value_text(v, expected));
    return static_cast<T>(n);
  }
  return fail(invalid_type_text(v, expected));
}

}  // namespace tarnel
