#pragma once
// Built-in base addresses of the public services the page uses (the place
// services it calls itself, lyrics and translation through http_request); deployment.json or the environment may point them elsewhere.
#include <string_view>

namespace tarnel::config {

inline constexpr std::string_view kIpGeolocationHost = "https://ipwho.is";
inline constexpr std::string_view kPlaceGeocoderHost = "https://nominatim.openstreetmap.org";
inline constexpr std::string_view kLyricsHost = "https://lrclib.net";
inline constexpr std::string_view kTranslationHost = "https://translate.googleapis.com";
inline constexpr std::string_view kReverseGeocoderHost = "https://api.bigdatacloud.net";
inline constexpr std::string_view kPlaceSearchHost = "https://geocoding-api.open-meteo.com";
inline constexpr std::string_view kPrayerCalendarHost = "https://api.aladhan.com";
inline constexpr std::string_view kWeatherHost = "https://api.open-meteo.com";

}  // namespace tarnel::config
