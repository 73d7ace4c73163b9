// Any bytes as a settings file's contents: parsing never throws or crashes,
// and whatever it accepts survives sanitising and a trip through both texts.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "settings/settings_file.h"
#include "settings/settings_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using nlohmann::json;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return 0;
  tarnel::migrate_legacy_size_keys(value);
  auto parsed = tarnel::parse_settings(value);
  if (!parsed) return 0;
  tarnel::Settings clean = tarnel::sanitize_settings(*parsed);
  if (tarnel::sanitize_settings(clean) != clean) std::abort();
  for (const std::string& out : {tarnel::settings_json_text(clean), tarnel::settings_pretty_text(clean)}) {
    auto back = tarnel::parse_settings(json::parse(out));
    if (!back || *back != clean) std::abort();
  }
  return 0;
}
