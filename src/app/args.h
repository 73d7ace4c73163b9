#pragma once
// Strict readers of a command's named arguments. Every refusal is worded
// "invalid args `{key}` for command `{name}`: " and its cause.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/command.h"
#include "shell/shell.h"
#include "tarnel/hit_rects.h"

namespace tarnel::app {

// Converting one JSON value to an argument type; the error is the
// description of the mismatch that follows the "invalid args" prefix.
Result<std::string> to_string_arg(const nlohmann::json& v);
Result<bool> to_bool_arg(const nlohmann::json& v);
Result<double> to_f64_arg(const nlohmann::json& v);
Result<float> to_f32_arg(const nlohmann::json& v);
Result<uint8_t> to_u8_arg(const nlohmann::json& v);
Result<uint32_t> to_u32_arg(const nlohmann::json& v);
Result<std::vector<std::string>> to_strings_arg(const nlohmann::json& v);
Result<nlohmann::json> to_json_arg(const nlohmann::json& v);
Result<HitRect> to_hit_rect_arg(const nlohmann::json& v);
Result<std::vector<HitRect>> to_hit_rects_arg(const nlohmann::json& v);

// Reads the named arguments of one call.
class Args {
 public:
  Args(std::string_view command, const shell::Payload& payload) : command_(command), payload_(payload) {}
  Args(std::string_view command, shell::Payload&& payload) = delete;  // it keeps a reference

  Result<std::string> string(std::string_view key) const { return required(key, to_string_arg); }
  Result<bool> boolean(std::string_view key) const { return required(key, to_bool_arg); }
  Result<double> f64(std::string_view key) const { return required(key, to_f64_arg); }
  Result<float> f32(std::string_view key) const { return required(key, to_f32_arg); }
  Result<uint8_t> u8(std::string_view key) const { return required(key, to_u8_arg); }
  Result<uint32_t> u32(std::string_view key) const { return required(key, to_u32_arg); }
  Result<std::vector<std::string>> strings(std::string_view key) const { return required(key, to_strings_arg); }
  Result<nlohmann::json> value(std::string_view key) const { return required(key, to_json_arg); }
  Result<HitRect> hit_rect(std::string_view key) const { return required(key, to_hit_rect_arg); }
  Result<std::vector<HitRect>> hit_rects(std::string_view key) const { return required(key, to_hit_rects_arg); }

  // Optional T: null, an absent key or a payload that is not an object give
  // none; anything else is converted as T.
  template <typename T>
  Result<std::optional<T>> optional(std::string_view key, Result<T> (*convert)(const nlohmann::json&)) const {
    const nlohmann::json* v = nullptr;
    if (auto s = find(key, /*required=*/false, v); !s) return std::unexpected(std::move(s.error()));
    if (v == nullptr || v->is_null()) return std::optional<T>();
    auto r = convert(*v);
    if (!r) return std::unexpected(wrap(key, r.error()));
    return std::optional<T>(std::move(*r));
  }

  std::string_view command() const { return command_; }

 private:
  template <typename T>
  Result<T> required(std::string_view key, Result<T> (*convert)(const nlohmann::json&)) const {
    const nlohmann::json* v = nullptr;
    if (auto s = find(key, /*required=*/true, v); !s) return std::unexpected(std::move(s.error()));
    auto r = convert(*v);
    if (!r) return std::unexpected(wrap(key, r.error()));
    return r;
  }
  // Finds the member; v stays null for an optional argument that is absent.
  Status find(std::string_view key, bool required, const nlohmann::json*& v) const;
  std::string wrap(std::string_view key, const std::string& cause) const;

  std::string_view command_;
  const shell::Payload& payload_;
};

// The window whose web view made the call.
Result<std::shared_ptr<shell::Window>> calling_window(shell::App& app, const std::string& window_label);

}  // namespace tarnel::app
