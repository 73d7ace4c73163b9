#pragma once
// The router's argument reader: the shell's strict reader (shell/command_args.h),
// plus the argument types only the program's commands take.
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/command_args.h"
#include "shell/shell.h"
#include "tarnel/hit_rects.h"

namespace tarnel::app {

using shell::to_bool_arg;
using shell::to_f32_arg;
using shell::to_f64_arg;
using shell::to_json_arg;
using shell::to_string_arg;
using shell::to_strings_arg;
using shell::to_u32_arg;
using shell::to_u8_arg;

Result<HitRect> to_hit_rect_arg(const nlohmann::json& v);
Result<std::vector<HitRect>> to_hit_rects_arg(const nlohmann::json& v);

// Reads the named arguments of one call.
class Args : public shell::Args {
 public:
  using shell::Args::Args;

  Result<HitRect> hit_rect(std::string_view key) const { return required(key, to_hit_rect_arg); }
  Result<std::vector<HitRect>> hit_rects(std::string_view key) const { return required(key, to_hit_rects_arg); }
};

// Several arguments of one call read at once: their values in the order
// given, or the error of the first one in that order that failed (as reading
// them one after another would report).
template <typename... T>
Result<std::tuple<T...>> read_all(Result<T>... read) {
  std::optional<std::string> error;
  ((error || read ? void() : void(error = read.error())), ...);
  if (error) return fail(std::move(*error));
  return std::tuple<T...>(std::move(*read)...);
}

// The window whose web view made the call.
Result<std::shared_ptr<shell::Window>> calling_window(shell::App& app, const std::string& window_label);

}  // namespace tarnel::app
