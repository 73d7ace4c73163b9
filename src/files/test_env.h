#pragma once
// Environments for tests of the tool lookups: only the variables given.
#include <map>
#include <optional>
#include <string>

#include "files/tool_lookup.h"

namespace tarnel::testing {

inline files::EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
    auto it = vars.find(std::string(name));
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// An environment whose only variable is PATH.
inline files::EnvLookup path_env(const std::string& path) { return env_of({{"PATH", path}}); }

}  // namespace tarnel::testing
