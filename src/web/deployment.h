#pragma once
// Settings of the deployment, read once at start: where the analytics events
// go and the key they carry. Absent by default; then nothing is sent.
//
// Sources, the environment first: TARNEL_ANALYTICS_HOST and
// TARNEL_ANALYTICS_KEY, else the members "analyticsHost" and "analyticsKey"
// of deployment.json in the user's data folder. The host is a name
// ("stats.example.org", spoken over https) or a base address
// ("https://stats.example.org:8443"); plain http is taken only for a
// loopback host, so the key never crosses a network in the clear.
//
// The place services the page calls itself (IP geolocation, the place
// geocoder) are base addresses with built-in defaults, overridden by
// TARNEL_IP_GEOLOCATION_HOST / TARNEL_PLACE_GEOCODER_HOST or the members
// "ipGeolocationHost" / "placeGeocoderHost"; the same https rule holds, as
// they are sent the user's position. The synced-lyrics and translation
// services the page reaches through http_request follow the same pattern:
// TARNEL_LYRICS_HOST / TARNEL_TRANSLATION_HOST, "lyricsHost" /
// "translationHost". The prayer view's services follow the same pattern: TARNEL_REVERSE_GEOCODER_HOST / TARNEL_PLACE_SEARCH_HOST /
// TARNEL_PRAYER_CALENDAR_HOST / TARNEL_WEATHER_HOST, "reverseGeocoderHost" /
// "placeSearchHost" / "prayerCalendarHost" / "weatherHost".
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnel::web {

struct AnalyticsEndpoint {
  std::string url;  // ends in "/api/track"
  std::string key;  // the x-track-key header's value
};

struct PlaceServices {
  std::string ip_geolocation;  // base address, no trailing slash
  std::string place_geocoder;
  std::string lyrics;
  std::string translation;
  std::string reverse_geocoder;  // second reverse geocoder
  std::string place_search;      // second place geocoder
  std::string prayer_calendar;
  std::string weather;
};

struct DeploymentConfig {
  std::optional<AnalyticsEndpoint> analytics;
  PlaceServices services;
  std::vector<std::string> warnings;  // settings that were refused, and why
};

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
std::optional<std::string> process_env(const char* name);

DeploymentConfig read_deployment(const EnvLookup& env, const std::optional<std::filesystem::path>& file);

// "https://host/api/track" from a host setting; none when refused.
std::optional<std::string> analytics_url(const std::string& host, std::string* why);

// "https://host[:port]" from a host setting; none when refused.
std::optional<std::string> service_base_url(const std::string& host, std::string* why);

// What the page is told of the deployment (reply of `web_services`): the
// analytics host without its key, and the place services' base addresses.
// Registered once by the setup hook, read-only afterwards.
struct WebServices {
  std::optional<std::string> analytics_host;
  PlaceServices services;
  nlohmann::json to_json() const;
};

WebServices web_services_of(const DeploymentConfig& cfg);

}  // namespace tarnel::web
