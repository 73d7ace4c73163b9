#pragma once
// The user's settings: one plain record of 30 values, its defaults, its JSON
// form and the rules that keep every value inside its allowed set or range.
// Members are named after their JSON keys and declared in the order of the
// JSON form.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tarnel {

struct Settings {
  std::string appTheme = "dark";
  bool reserveWorkArea = false;
  bool avoidCaption = true;
  bool tarnelEnabled = false;
  bool autostart = false;
  bool tarnelMenu = true;
  std::string menuTheme = "glass";
  int32_t glassTilt = 0;
  int32_t glassDrop = 42;
  bool fileDrop = true;
  bool fileSounds = true;
  std::string fileMenuStyle = "tiles";
  std::string fileMenuTheme = "light";
  std::string language = "id";
  bool languageChosen = false;
  std::string style = "pill";
  uint32_t shoulder = 14;
  // Size offsets in pixels, per style: compact width and height, mini width
  // and height.
  int32_t pillCompactWidth = 0;
  int32_t pillCompactHeight = 0;
  int32_t pillMiniWidth = 0;
  int32_t pillMiniHeight = 0;
  int32_t notchCompactWidth = 0;
  int32_t notchCompactHeight = 0;
  int32_t notchMiniWidth = 0;
  int32_t notchMiniHeight = 0;
  int32_t tabCompactWidth = 0;
  int32_t tabCompactHeight = 0;
  int32_t tabMiniWidth = 0;
  int32_t tabMiniHeight = 0;
  int32_t pillTop = 0;

  bool operator==(const Settings&) const = default;
};

inline constexpr size_t kSettingsFieldCount = 30;

// The 30 JSON keys in declaration order.
const std::array<std::string_view, kSettingsFieldCount>& settings_keys();

Settings default_settings();

// A record from a JSON object (members by key; unknown keys ignored, absent
// keys take their defaults) or a JSON array (values by position, at most 30).
// Types are strict: booleans only true/false, integers only whole numbers
// within i32 (u32 for `shoulder`). The error texts name the value found and
// what was expected, e.g. "invalid type: integer `1`, expected a boolean".
Result<Settings> parse_settings(const nlohmann::json& value);

// Enumerated strings outside their set become the fallback; numbers are
// clamped to their ranges. Booleans are left alone.
Settings sanitize_settings(Settings settings);

// The record as a JSON object with the 30 keys in declaration order.
nlohmann::ordered_json serialize_settings(const Settings& settings);

// serialize_settings as compact text: the payload of replies and events.
std::string settings_json_text(const Settings& settings);

// serialize_settings indented by two spaces, as settings.json holds it.
std::string settings_pretty_text(const Settings& settings);

}  // namespace tarnel
