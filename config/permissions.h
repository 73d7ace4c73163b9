#pragma once
// What each window's page may call of the shell's own operations: the grants
// of the built-in configuration, resolved into an access table, and the check
// the shell makes before any page call runs.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/page_bridge.h"

namespace tarnel {

// A permission or set, as "facility:name" ("core:window:default",
// "opener:allow-open-url"), with optional scope data.
struct PermissionEntry {
  std::string id;
  std::optional<std::vector<nlohmann::json>> allow;  // set: the entry carries scope data
  std::vector<nlohmann::json> deny;
};

struct Grant {
  std::vector<std::string> windows;  // label patterns
  std::vector<std::string> webviews;
  bool local = true;  // applies to pages served from the embedded assets
  std::vector<PermissionEntry> permissions;
};

// One permission's reach in the access table.
struct AccessEntry {
  bool local = true;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::optional<uint64_t> scope_id;
  bool operator==(const AccessEntry&) const = default;
};

struct ScopeLists {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
  bool operator==(const ScopeLists&) const = default;
};

struct AccessTable {
  // Key order is the order of resolution.
  std::vector<std::pair<std::string, std::vector<AccessEntry>>> allowed;
  std::vector<std::pair<std::string, std::vector<AccessEntry>>> denied;
  std::map<uint64_t, ScopeLists> command_scopes;
  std::map<std::string, ScopeLists> global_scopes;  // by facility name
  bool own_commands = false;

  const std::vector<AccessEntry>* allowed_entries(std::string_view key) const;
};

// The program's two grants.
const std::vector<Grant>& builtin_grants();

// Resolves grants into a table (sets expanded, scope ids counted from 1).
AccessTable resolve_grants(const std::vector<Grant>& grants);

// The table of the built-in grants, resolved once.
const AccessTable& access_table();

// None: refused. Otherwise the scope lists that apply to the call.
std::optional<shell::CommandScope> check_access(const AccessTable& table, std::string_view command,
                                                std::string_view window_label, bool local);

// "*" stands for any run of characters, "/" included; everything else is literal.
bool glob_match(std::string_view pattern, std::string_view text);

// The opener's URL check: at least one allowed `url` pattern matches and no
// denied one does.
bool opener_url_allowed(const shell::CommandScope& scope, std::string_view url);

// The shell's view of the table.
shell::AccessPolicy access_policy(const AccessTable& table);

}  // namespace tarnel
