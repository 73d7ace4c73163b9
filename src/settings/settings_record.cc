/*
 * One table pairs each JSON key with a pointer to its member, and parsing, serialising and the key
 * list all walk it, so a field's place there fixes both its place in the object text and its index
 * in the array form. Parsing starts from the defaults, overwrites what the input holds and checks
 * types alone. Ranges and allowed strings are a separate step, so a parsed record can still hold a
 * shoulder of 0 until it is sanitised. The two text functions differ only in the indent they pass
 * to the dump.
 */
#include "settings/settings_record.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "common/json_read.h"

namespace tarnel {
namespace {

using json = nlohmann::json;

using Member = std::variant<std::string Settings::*, bool Settings::*, int32_t Settings::*, uint32_t Settings::*>;

// The alternative held in `member` carries the C++ type of the field, so a visit picks the
// matching reader or writer and the table needs no type tag.
struct Field {
  std::string_view key;
  Member member;
};

// Declaration order: the order of the JSON object and of the array form.
const std::array<Field, kSettingsFieldCount> kFields = {{
    {"appTheme", &Settings::appTheme},
    {"reserveWorkArea", &Settings::reserveWorkArea},
    {"avoidCaption", &Settings::avoidCaption},
    {"tarnelEnabled", &Settings::tarnelEnabled},
    {"autostart", &Settings::autostart},
    {"tarnelMenu", &Settings::tarnelMenu},
    {"menuTheme", &Settings::menuTheme},
    {"glassTilt", &Settings::glassTilt},
    {"glassDrop", &Settings::glassDrop},
    {"fileDrop", &Settings::fileDrop},
    {"fileSounds", &Settings::fileSounds},
    {"fileMenuStyle", &Settings::fileMenuStyle},
    {"fileMenuTheme", &Settings::fileMenuTheme},
    {"language", &Settings::language},
    {"languageChosen", &Settings::languageChosen},
    {"style", &Settings::style},
    {"shoulder", &Settings::shoulder},
    {"pillCompactWidth", &Settings::pillCompactWidth},
    {"pillCompactHeight", &Settings::pillCompactHeight},
    {"pillMiniWidth", &Settings::pillMiniWidth},
    {"pillMiniHeight", &Settings::pillMiniHeight},
    {"notchCompactWidth", &Settings::notchCompactWidth},
    {"notchCompactHeight", &Settings::notchCompactHeight},
    {"notchMiniWidth", &Settings::notchMiniWidth},
    {"notchMiniHeight", &Settings::notchMiniHeight},
    {"tabCompactWidth", &Settings::tabCompactWidth},
    {"tabCompactHeight", &Settings::tabCompactHeight},
    {"tabMiniWidth", &Settings::tabMiniWidth},
    {"tabMiniHeight", &Settings::tabMiniHeight},
    {"pillTop", &Settings::pillTop},
}};

// Stores `v` in the field, or returns the error text.
std::optional<std::string> read_field(const Field& field, const json& v, Settings& out) {
  // The lambda is instantiated once per alternative of Member, and `if constexpr` keeps only the
  // branch for that type.
  return std::visit(
      [&](auto member) -> std::optional<std::string> {
        using T = std::remove_reference_t<decltype(out.*member)>;
        // bool and string have to be singled out first, because the last branch treats whatever is
        // left as an integer.
        if constexpr (std::is_same_v<T, bool>) {
          if (!v.is_boolean()) return invalid_type_text(v, "a boolean");
          out.*member = v.get<bool>();
        } else if constexpr (std::is_same_v<T, std::string>) {
          if (!v.is_string()) return invalid_type_text(v, "a string");
          // get_ref throws on another type, so the check above must come first; the reference
          // saves a temporary string.
          out.*member = v.get_ref<const std::string&>();
        } else {
          // The range follows the member's own type: 4294967295 fits shoulder (u32) but is refused
          // for glassTilt (i32).
          auto n = read_integer<T>(v, std::is_same_v<T, uint32_t> ? "u32" : "i32");
          if (!n) return n.error();
          out.*member = *n;
        }
        return std::nullopt;
      },
      field.member);
}

// Matches the whole key byte for byte, so "AppTheme" finds nothing. The result points into the
// static table, or is null for an unknown key.
const Field* find_field(std::string_view key) {
  for (const Field& f : kFields)
    if (f.key == key) return &f;
  return nullptr;
}

// Compares exactly, without trimming or folding case: "Pill" is not in the style set and becomes
// "pill". Each fallback passed below is in its own set, so a second pass changes nothing.
void one_of(std::string& value, std::initializer_list<std::string_view> allowed, std::string_view fallback) {
  if (std::find(allowed.begin(), allowed.end(), value) == allowed.end()) value = fallback;
}

}  // namespace

const std::array<std::string_view, kSettingsFieldCount>& settings_keys() {
  // Built on the first call and kept; the views point at string literals, so they stay valid for
  // the life of the program.
  static const auto keys = [] {
    std::array<std::string_view, kSettingsFieldCount> out{};
    for (size_t i = 0; i < kFields.size(); ++i) out[i] = kFields[i].key;
    return out;
  }();
  return keys;
}

Settings default_settings() { return Settings{}; }

Result<Settings> parse_settings(const json& value) {
  // Filled in place, but on an error only the text is returned, so a half-read record does not
  // reach the caller.
  Settings out = default_settings();
  if (value.is_object()) {
    // The object's keys come in ascending byte order, so with several wrong
    // values the first of them in that order is the one reported.
    for (const auto& [key, member] : value.items()) {
      const Field* field = find_field(key);
      // Skipped before its value is looked at, so an unknown key may hold any type.
      if (!field) continue;
      if (auto err = read_field(*field, member, out)) return fail(std::move(*err));
    }
    return out;
  }
  if (value.is_array()) {
    // Keeps the index inside both the input and the table. A short array leaves the remaining
    // fields at their defaults.
    size_t n = std::min(value.size(), kFields.size());
    for (size_t i = 0; i < n; ++i)
      if (auto err = read_field(kFields[i], value[i], out)) return fail(std::move(*err));
    // Checked after the elements, so 31 values with a wrong first one report that element, not the
    // length.
    if (value.size() > kFields.size())
      return fail(fmt::format("invalid length {}, expected fewer elements in array", value.size()));
    return out;
  }
  return fail(invalid_type_text(value, "struct Settings"));
}

Settings sanitize_settings(Settings s) {
  // The fallbacks here equal the defaults of the record.
  one_of(s.appTheme, {"light", "dark"}, "dark");
  one_of(s.style, {"tab", "notch", "pill"}, "pill");
  one_of(s.fileMenuStyle, {"radial", "tiles"}, "tiles");
  one_of(s.fileMenuTheme, {"dark", "light"}, "light");
  one_of(s.menuTheme, {"glass", "frosted", "black"}, "glass");
  one_of(s.language, {"id", "en", "ar", "es", "vi", "fil"}, "id");

  s.shoulder = std::clamp<uint32_t>(s.shoulder, 8, 24);

  // The pointers refer to the by-value copy, so the caller's record is untouched; a width of -31
  // becomes -30.
  for (int32_t* width : {&s.pillCompactWidth, &s.pillMiniWidth, &s.notchCompactWidth, &s.notchMiniWidth,
                         &s.tabCompactWidth, &s.tabMiniWidth})
    *width = std::clamp<int32_t>(*width, -30, 60);
  for (int32_t* height : {&s.pillCompactHeight, &s.pillMiniHeight, &s.notchCompactHeight, &s.notchMiniHeight,
                          &s.tabCompactHeight, &s.tabMiniHeight})
    *height = std::clamp<int32_t>(*height, -8, 20);

  s.pillTop = std::clamp<int32_t>(s.pillTop, -20, 60);
  s.glassTilt = std::clamp<int32_t>(s.glassTilt, -60, 60);
  // The lower bound is above zero: 5 becomes 10, and 95 becomes 90.
  s.glassDrop = std::clamp<int32_t>(s.glassDrop, 10, 90);
  return s;
}

// ordered_json keeps insertion order, so the table's order survives; plain json would sort the
// keys.
nlohmann::ordered_json serialize_settings(const Settings& s) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const Field& field : kFields)
    std::visit([&](auto member) { out[std::string(field.key)] = s.*member; }, field.member);
  return out;
}

std::string settings_json_text(const Settings& s) {
  // Sanitised strings are always ASCII; a stray invalid byte in an
  // unsanitised record is replaced rather than thrown over.
  return serialize_settings(s).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The dump adds no newline at the end, which matters when comparing with a file.
std::string settings_pretty_text(const Settings& s) {
  return serialize_settings(s).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tarnel
