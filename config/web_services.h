#pragma once
// Built-in base addresses of the public place services that the page calls
// itself; deployment.json or the environment may point them elsewhere.
#include <string_view>

namespace tarnel::config {

inline constexpr std::string_view kIpGeolocationHost = "https://ipwho.is";
inline constexpr std::string_view kPlaceGeocoderHost = "https://nominatim.openstreetmap.org";

}  // namespace tarnel::config
