#pragma once
// Strict readers of a call's named arguments, shared by the shell's own
// operations and the program's command router so that both word a mismatch
// alike. Every refusal is "invalid args `{key}` for command `{name}`: " and
// its cause: a bytes payload, a missing key, or the value's mismatch.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/command.h"

namespace tarnel::shell {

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

// Reads the named arguments of one call. It keeps references to the name and
// payload, so both must outlive it.
class Args {
 public:
  Args(std::string_view command, const Payload& payload) : command_(command), payload_(payload) {}
  Args(std::string_view command, Payload&& payload) = delete;

  Result<std::string> string(std::string_view key) const { return required(key, to_string_arg); }
  Result<bool> boolean(std::string_view key) const { return required(key, to_bool_arg); }
  Result<double> f64(std::string_view key) const { return required(key, to_f64_arg); }
  Result<float> f32(std::string_view key) const { return required(key, to_f32_arg); }
  Result<uint8_t> u8(std::string_view key) const { return required(key, to_u8_arg); }
  Result<uint32_t> u32(std::string_view key) const { return required(key, to_u32_arg); }
  Result<std::vector<std::string>> strings(std::string_view key) const { return required(key, to_strings_arg); }
  Result<nlohmann::json> value(std::string_view key) const { return required(key, to_json_arg); }

  // A required argument of any type its converter reads.
  template <typename T>
  Result<T> required(std::string_view key, Result<T> (*convert)(const nlohmann::json&)) const {
    auto v = find(key, /*required=*/true);
    if (!v) return std::unexpected(std::move(v.error()));
    auto r = convert(**v);
    if (!r) return std::unexpected(wrap(key, r.error()));
    return r;
  }

  // Optional T: null, an absent key or a payload that is not an object give
  // none; anything else is converted as T.
  template <typename T>
  Result<std::optional<T>> optional(std::string_view key, Result<T> (*convert)(const nlohmann::json&)) const {
    auto v = find(key, /*required=*/false);
    if (!v) return std::unexpected(std::move(v.error()));
    if (*v == nullptr || (*v)->is_null()) return std::optional<T>();
    auto r = convert(**v);
    if (!r) return std::unexpected(wrap(key, r.error()));
    return std::optional<T>(std::move(*r));
  }

  std::string_view command() const { return command_; }

 private:
  // The member, or null for an optional argument that is absent.
  Result<const nlohmann::json*> find(std::string_view key, bool required) const;
  std::string wrap(std::string_view key, const std::string& cause) const;

  std::string_view command_;
  const Payload& payload_;
};

}  // namespace tarnel::shell
