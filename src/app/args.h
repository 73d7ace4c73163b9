#pragma once
// The router's argument reader: the shell's strict reader (shell/command_args.h),
// plus the argument types only the program's commands take.
#include <memory>
#include <string>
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

// The window whose web view made the call.
Result<std::shared_ptr<shell::Window>> calling_window(shell::App& app, const std::string& window_label);

}  // namespace tarnel::app
