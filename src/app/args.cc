#include "app/args.h"

#include <limits>

#include <fmt/format.h>

namespace tarnel::app {

using nlohmann::json;

namespace {

constexpr auto kReplace = json::error_handler_t::replace;

// The kind of value found, as a refusal names it.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
    case json::value_t::number_unsigned:
    case json::value_t::number_integer: return fmt::format("integer `{}`", v.dump());
    case json::value_t::number_float: return fmt::format("floating point `{}`", v.dump());
    case json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, kReplace));
    case json::value_t::array: return "a sequence";
    case json::value_t::object: return "a map";
    case json::value_t::binary: return "bytes";
    case json::value_t::discarded: break;
  }
  return "a value";
}

std::unexpected<std::string> invalid_type(const json& v, std::string_view expected) {
  return fail(fmt::format("invalid type: {}, expected {}", describe(v), expected));
}

template <typename U>
Result<U> to_unsigned(const json& v, std::string_view name) {
  // Integers made in code are signed even when not negative.
  if (v.is_number_unsigned() || (v.is_number_integer() && v.get<int64_t>() >= 0)) {
    uint64_t n = v.get<uint64_t>();
    if (n > std::numeric_limits<U>::max()) return fail(fmt::format("invalid value: integer `{}`, expected {}", n, name));
    return static_cast<U>(n);
  }
  if (v.is_number_integer()) return fail(fmt::format("invalid value: integer `{}`, expected {}", v.dump(), name));
  return invalid_type(v, name);
}

constexpr std::string_view kHitRect = "an array of 4 numbers [x, y, w, h]";

}  // namespace

Result<std::string> to_string_arg(const json& v) {
  if (!v.is_string()) return invalid_type(v, "a string");
  return v.get<std::string>();
}

Result<bool> to_bool_arg(const json& v) {
  if (!v.is_boolean()) return invalid_type(v, "a boolean");
  return v.get<bool>();
}

Result<double> to_f64_arg(const json& v) {
  if (!v.is_number()) return invalid_type(v, "f64");
  return v.get<double>();
}

Result<float> to_f32_arg(const json& v) {
  if (!v.is_number()) return invalid_type(v, "f32");
  return static_cast<float>(v.get<double>());
}

Result<uint8_t> to_u8_arg(const json& v) { return to_unsigned<uint8_t>(v, "u8"); }
Result<uint32_t> to_u32_arg(const json& v) { return to_unsigned<uint32_t>(v, "u32"); }

Result<std::vector<std::string>> to_strings_arg(const json& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence of strings");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    if (!e.is_string()) return invalid_type(e, "a string");
    out.push_back(e.get<std::string>());
  }
  return out;
}

Result<json> to_json_arg(const json& v) { return v; }

Result<HitRect> to_hit_rect_arg(const json& v) {
  if (!v.is_array()) return invalid_type(v, kHitRect);
  if (v.size() != 4) return fail(fmt::format("invalid length {}, expected {}", v.size(), kHitRect));
  double n[4];
  for (size_t i = 0; i < 4; ++i) {
    if (!v[i].is_number()) return invalid_type(v[i], "a number");
    n[i] = v[i].get<double>();
  }
  return HitRect{n[0], n[1], n[2], n[3]};
}

Result<std::vector<HitRect>> to_hit_rects_arg(const json& v) {
  if (!v.is_array()) return invalid_type(v, "a sequence of rectangles");
  std::vector<HitRect> out;
  out.reserve(v.size());
  for (const auto& e : v) {
    auto r = to_hit_rect_arg(e);
    if (!r) return std::unexpected(std::move(r.error()));
    out.push_back(*r);
  }
  return out;
}

Status Args::find(std::string_view key, bool required, const json*& v) const {
  v = nullptr;
  const json* obj = std::get_if<json>(&payload_);
  if (obj == nullptr) {
    return fail(wrap(key, fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                                      command_, key)));
  }
  if (obj->is_object()) {
    auto it = obj->find(key);
    if (it != obj->end()) v = &*it;
  }
  if (v == nullptr && required) return fail(wrap(key, fmt::format("command {} missing required key {}", command_, key)));
  return ok();
}

std::string Args::wrap(std::string_view key, const std::string& cause) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command_, cause);
}

Result<std::shared_ptr<shell::Window>> calling_window(shell::App& app, const std::string& window_label) {
  auto w = app.window(window_label);
  if (!w) return fail("current webview is not a WebviewWindow");
  return w;
}

}  // namespace tarnel::app
