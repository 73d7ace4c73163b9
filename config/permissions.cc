/*
 * Decides which shell operations each window's page may call. resolve_grants expands the
 * permission ids of the grants against a fixed list of facilities and fills an access table in the
 * order the ids were met. For each page call check_access looks the command up, keeps the entries
 * that fit the window label and the page's origin, and gathers their scope lists, against which
 * opener_url_allowed tests a URL. access_policy packs both checks for the shell and refers to the
 * table, which therefore has to outlast the policy.
 */
#include "config/permissions.h"

#include <algorithm>

namespace tarnel {

namespace {

using nlohmann::json;

// A facility's operations in the order of its set "default". Each operation
// `op` has the permission "allow-<op with - for _>"; the set lists them all.
struct Facility {
  std::string_view name;  // "core:window", "opener"
  // Stands between "plugin:" and "|" in a command and so lacks the "core:" of the name: window and
  // set_size give "plugin:window|set_size".
  std::string_view key;   // the part of the command key: "window", "opener"
  std::vector<std::string_view> default_ops;
  // Permissions in the set "default" that carry scope data and no operation.
  std::vector<std::pair<std::string_view, ScopeLists>> scope_permissions;
  // Operations outside the set "default", each with its own permission.
  std::vector<std::string_view> other_ops = {};
};

// Built on the first call and unchanged afterwards, which lets Expanded keep pointers and string
// views into it. The order of operations here becomes the order of keys in the access table.
const std::vector<Facility>& facilities() {
  static const std::vector<Facility> kFacilities = {
      {"core:app", "app",
       {"version", "name", "shell_version", "identifier", "bundle_type", "register_listener", "remove_listener",
        "supports_multiple_windows"},
       {}},
      {"core:event", "event", {"listen", "unlisten", "emit", "emit_to"}, {}},
      {"core:image", "image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
      {"core:menu", "menu",
       {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup", "create_default",
        "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled", "set_enabled", "set_accelerator",
        "set_as_windows_menu_for_nsapp", "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"},
       {}},
      {"core:path", "path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
       {}},
      {"core:resources", "resources", {"close"}, {}},
      {"core:tray", "tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_icon_with_as_template", "set_show_menu_on_left_click"},
       {}},
      {"core:webview", "webview", {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
       {}},
      {"core:window", "window",
       {"get_all_windows",   "scale_factor",     "inner_position",     "outer_position",     "inner_size",
        "outer_size",        "is_fullscreen",    "is_minimized",       "is_maximized",       "is_focused",
        "is_decorated",      "is_resizable",     "is_maximizable",     "is_minimizable",     "is_closable",
        "is_visible",        "is_enabled",       "title",              "current_monitor",    "primary_monitor",
        "monitor_from_point", "available_monitors", "cursor_position", "theme",              "is_always_on_top",
        "activity_name",     "scene_identifier", "internal_toggle_maximize"},
       {},
       {"set_size", "set_position", "show", "hide", "set_focus", "close", "create", "set_always_on_top",
        "set_ignore_cursor_events", "set_skip_taskbar", "set_decorations", "minimize", "unminimize"}},
      {"opener", "opener",
       {"open_url", "reveal_item_in_dir"},
       {{"allow-default-urls",
         ScopeLists{{json{{"url", "mailto:*"}}, json{{"url", "tel:*"}}, json{{"url", "http://*"}},
                     json{{"url", "https://*"}}},
                    {}}}},
       {"open_path"}},
      {"autostart", "autostart", {"enable", "disable", "is_enabled"}, {}},
      {"dialog", "dialog", {"message", "ask", "confirm", "open", "save"}, {}},
  };
  return kFacilities;
}

// The core facility's set "default" names these sets, in this order.
constexpr std::string_view kCoreDefault[] = {"core:path:default", "core:event:default", "core:window:default",
                                             "core:webview:default", "core:app:default", "core:image:default",
                                             "core:resources:default", "core:menu:default", "core:tray:default"};

// Derives the name that expand compares with, so the list above needs no permission names for
// operations: "set_size" gives "allow-set-size".
std::string permission_name(std::string_view op) {
  std::string name = "allow-" + std::string(op);
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

// What one permission identifier stands for, after expanding sets.
struct Expanded {
  const Facility* facility;
  std::optional<std::string_view> allowed_op;  // none: a scope-only permission
  // Set exactly when allowed_op is none; resolve_grants dereferences it on that ground.
  const ScopeLists* global_scope = nullptr;
};

// Appends what `id` stands for to `out`. An id that matches no facility or permission adds nothing
// and raises no error, so a misspelt grant leaves its operations refused.
void expand(std::string_view id, std::vector<Expanded>& out) {
  // Handled before the split, because "core" alone is not the name of a facility. The sets it
  // names take the path below.
  if (id == "core:default") {
    for (auto set : kCoreDefault) expand(set, out);
    return;
  }
  // The last colon divides, since a facility name may hold one itself:
  // "core:window:allow-set-size" splits into "core:window" and "allow-set-size".
  auto colon = id.rfind(':');
  if (colon == std::string_view::npos) return;
  auto facility_name = id.substr(0, colon);
  auto permission = id.substr(colon + 1);
  for (const auto& f : facilities()) {
    if (f.name != facility_name) continue;
    if (permission == "default") {
      for (auto op : f.default_ops) out.push_back({&f, op});
      for (const auto& [name, lists] : f.scope_permissions) out.push_back({&f, std::nullopt, &lists});
      return;
    }
    for (const auto* ops : {&f.default_ops, &f.other_ops})
      for (auto op : *ops)
        if (permission_name(op) == permission) return out.push_back({&f, op});
    for (const auto& [name, lists] : f.scope_permissions)
      if (name == permission) return out.push_back({&f, std::nullopt, &lists});
  }
}

// Adds to a key already present, or puts a new key at the end; a sorted map would lose the order
// of resolution. With the built-in grants "plugin:event|listen" ends up with two entries: main and
// settings first, then radial.
void append(std::vector<std::pair<std::string, std::vector<AccessEntry>>>& map, std::string key, AccessEntry entry) {
  for (auto& [k, entries] : map)
    if (k == key) return entries.push_back(std::move(entry));
  map.emplace_back(std::move(key), std::vector<AccessEntry>{std::move(entry)});
}

void append_scope(ScopeLists& to, const ScopeLists& from) {
  to.allow.insert(to.allow.end(), from.allow.begin(), from.allow.end());
  to.deny.insert(to.deny.end(), from.deny.begin(), from.deny.end());
}

}  // namespace

const std::vector<AccessEntry>* AccessTable::allowed_entries(std::string_view key) const {
  for (const auto& [k, entries] : allowed)
    if (k == key) return &entries;
  return nullptr;
}

// The second grant gives radial the core set alone, without the opener or set_size. The
// "spotify:*" entry names an operation already in opener:default in order to add a URL pattern to
// it.
const std::vector<Grant>& builtin_grants() {
  static const std::vector<Grant> kGrants = {
      Grant{.windows = {"main", "settings"},
            .webviews = {},
            .local = true,
            .permissions = {{"core:default", std::nullopt, {}},
                            {"opener:default", std::nullopt, {}},
                            {"opener:allow-open-url", std::vector<json>{json{{"url", "spotify:*"}}}, {}},
                            {"core:window:allow-set-size", std::nullopt, {}}}},
      Grant{.windows = {"radial"}, .webviews = {}, .local = true, .permissions = {{"core:default", std::nullopt, {}}}},
  };
  return kGrants;
}

AccessTable resolve_grants(const std::vector<Grant>& grants) {
  AccessTable table;
  uint64_t next_scope = 1;
  for (const auto& grant : grants) {
    for (const auto& entry : grant.permissions) {
      std::optional<uint64_t> scope_id;
      // Each entry with an allow list, even an empty one, takes the next id. Among the built-in
      // grants only the spotify entry has such a list, so it gets id 1.
      if (entry.allow) {
        scope_id = next_scope++;
        table.command_scopes[*scope_id] = ScopeLists{*entry.allow, entry.deny};
      }
      std::vector<Expanded> expanded;
      expand(entry.id, expanded);
      for (const auto& e : expanded) {
        if (!e.allowed_op) {
          // Filed by facility and without a window, so these lists join every permitted call of
          // that facility, whichever grant brought them in.
          append_scope(table.global_scopes[std::string(e.facility->name)], *e.global_scope);
          continue;
        }
        append(table.allowed, "plugin:" + std::string(e.facility->key) + "|" + std::string(*e.allowed_op),
               AccessEntry{grant.local, grant.windows, grant.webviews, scope_id});
      }
    }
  }
  table.own_commands = false;
  return table;
}

// Kept for the rest of the run, as the reference held by an access policy needs.
const AccessTable& access_table() {
  static const AccessTable kTable = resolve_grants(builtin_grants());
  return kTable;
}

std::optional<shell::CommandScope> check_access(const AccessTable& table, std::string_view command,
                                                std::string_view window_label, bool local) {
  bool plugin = command.starts_with("plugin:");
  // The program's own commands are open to local pages: no table entry needed.
  if (!plugin && local && !table.own_commands) return shell::CommandScope{};
  // Reached by plugin commands, and by the program's own when the page is not local. The built-in
  // table holds only "plugin:" keys, so a settings_get from a remote page is refused here.
  const auto* entries = table.allowed_entries(command);
  if (!entries) return std::nullopt;
  shell::CommandScope scope;
  bool any = false;
  // Every fitting entry counts, not just the first: for main, open_url has one entry without scope
  // and one with id 1, whose pattern must still be picked up.
  for (const auto& entry : *entries) {
    if (entry.local != local) continue;
    bool window_match = std::any_of(entry.windows.begin(), entry.windows.end(),
                                    [&](const std::string& p) { return glob_match(p, window_label); });
    if (!window_match) continue;
    any = true;
    if (entry.scope_id) {
      auto it = table.command_scopes.find(*entry.scope_id);
      if (it != table.command_scopes.end()) {
        scope.allow.insert(scope.allow.end(), it->second.allow.begin(), it->second.allow.end());
        scope.deny.insert(scope.deny.end(), it->second.deny.begin(), it->second.deny.end());
      }
    }
  }
  if (!any) return std::nullopt;
  // The facility's global scope follows the command scopes.
  if (plugin) {
    auto bar = command.find('|');
    // Seven is the length of "plugin:". In "plugin:opener|open_url" the bar is at 13, so six
    // characters are taken: "opener".
    auto key = command.substr(7, bar == std::string_view::npos ? std::string_view::npos : bar - 7);
    for (const auto& f : facilities()) {
      if (f.key != key) continue;
      auto it = table.global_scopes.find(std::string(f.name));
      if (it != table.global_scopes.end()) {
        scope.allow.insert(scope.allow.end(), it->second.allow.begin(), it->second.allow.end());
        scope.deny.insert(scope.deny.end(), it->second.deny.begin(), it->second.deny.end());
      }
    }
  }
  return scope;
}

bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative wildcard match with backtracking to the last '*'.
  size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and retries what follows it. With "a*b" and
      // "acbc" the star takes "c" and b matches, but the final c does not; the star grows on until
      // the text runs out with b unmatched, which gives false. Earlier stars need no retry: their
      // shortest match leaves the most text for the rest.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool opener_url_allowed(const shell::CommandScope& scope, std::string_view url) {
  auto matches = [&](const std::vector<json>& list) {
    return std::any_of(list.begin(), list.end(), [&](const json& o) {
      auto it = o.find("url");
      return it != o.end() && it->is_string() && glob_match(it->get_ref<const std::string&>(), url);
    });
  };
  return matches(scope.allow) && !matches(scope.deny);
}

// The check captures the table by reference, so a temporary must not be passed in.
shell::AccessPolicy access_policy(const AccessTable& table) {
  return shell::AccessPolicy{
      .check = [&table](std::string_view command, std::string_view label, bool local) {
        return check_access(table, command, label, local);
      },
      .url_allowed = [](const shell::CommandScope& scope, std::string_view url) {
        return opener_url_allowed(scope, url);
      },
  };
}

}  // namespace tarnel
