/*
 * Turns JSON values into typed arguments and words each refusal. Args looks a key up with find,
 * passes the member to one of the converters, and puts the prefix from wrap before the converter's
 * error. The converters are strict: a number in a string is not a number, and they know neither
 * key nor command.
 */
#include "shell/command_args.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/json_read.h"

namespace tarnel::shell {

using nlohmann::json;

Result<std::string> to_string_arg(const json& v) {
  if (!v.is_string()) return fail(invalid_type_text(v, "a string"));
  return v.get<std::string>();
}

Result<bool> to_bool_arg(const json& v) {
  if (!v.is_boolean()) return fail(invalid_type_text(v, "a boolean"));
  return v.get<bool>();
}

Result<double> to_f64_arg(const json& v) {
  if (!v.is_number()) return fail(invalid_type_text(v, "f64"));
  return v.get<double>();
}

Result<float> to_f32_arg(const json& v) {
  if (!v.is_number()) return fail(invalid_type_text(v, "f32"));
  // Converting a double beyond float's range is undefined: refused like an
  // integer out of range.
  double d = v.get<double>();
  // For example 1e39 is refused, while 0.1 passes and is rounded to the nearest float.
  if (std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max())) return fail(invalid_value_text(v, "f32"));
  return static_cast<float>(d);
}

Result<uint8_t> to_u8_arg(const json& v) { return read_integer<uint8_t>(v, "u8"); }
Result<uint32_t> to_u32_arg(const json& v) { return read_integer<uint32_t>(v, "u32"); }

Result<std::vector<std::string>> to_strings_arg(const json& v) {
  if (!v.is_array()) return fail(invalid_type_text(v, "a sequence of strings"));
  std::vector<std::string> out;
  out.reserve(v.size());
  // The first element that is not a string ends the reading, and the error describes that element,
  // not the array.
  for (const auto& e : v) {
    if (!e.is_string()) return fail(invalid_type_text(e, "a string"));
    out.push_back(e.get<std::string>());
  }
  return out;
}

Result<json> to_json_arg(const json& v) { return v; }

// A bytes payload fails even for an optional argument. The pointer returned points into the
// payload, so it is valid only as long as that is.
Result<const json*> Args::find(std::string_view key, bool required) const {
  const json* obj = std::get_if<json>(&payload_);
  if (obj == nullptr) {
    return fail(wrap(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                      command_, key)));
  }
  const json* v = nullptr;
  // A payload such as an array has no keys, so it counts as a missing key.
  if (obj->is_object()) {
    auto it = obj->find(key);
    if (it != obj->end()) v = &*it;
  }
  if (v == nullptr && required) return fail(wrap(key, fmt::format("command {} missing required key {}", command_, key)));
  return v;
}

std::string Args::wrap(std::string_view key, const std::string& cause) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, cause);
}

}  // namespace tarnel::shell
