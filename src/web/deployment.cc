/*
 * Turns deployment settings into checked addresses. read_deployment looks each setting up in the
 * environment and then in the parsed JSON file, and host values pass through service_base_url,
 * which accepts https, or http for a loopback name. A refused service address falls back to its
 * built-in value, while a refused or half-set analytics pair leaves analytics empty. Refusals are
 * collected as warnings instead of stopping the start. web_services_of then reduces the result to
 * what the page may see, leaving the analytics key out.
 */
#include "web/deployment.h"

#include <arpa/inet.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include "common/read_file.h"
#include "config/web_services.h"

namespace tarnel::web {

namespace {

bool is_loopback(const std::string& host) {
  if (host == "localhost" || host == "[::1]") return true;
  in_addr addr{};
  return inet_pton(AF_INET, host.c_str(), &addr) == 1 && (ntohl(addr.s_addr) >> 24) == 127;
}

// Header-safe: visible ASCII only, so the key can never end a header line.
bool header_safe(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= 0x20 || c >= 0x7f) return false;
  return true;
}

std::optional<std::string> file_member(const nlohmann::json& file, const char* key) {
  auto it = file.find(key);
  // A member of another type counts as absent, because get<std::string>() would throw on it.
  if (it == file.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset, so the file or the built-in value still
  // applies.
  if (v == nullptr || *v == '\0') return std::nullopt;
  return std::string(v);
}

std::optional<std::string> service_base_url(const std::string& host, std::string* why) {
  std::string scheme = "https", rest = host;
  if (auto p = host.find("://"); p != std::string::npos) {
    scheme = host.substr(0, p);
    rest = host.substr(p + 3);
  }
  while (!rest.empty() && rest.back() == '/') rest.pop_back();
  // Only a host and an optional port may remain here. Callers append their own path to the result,
  // so a path, query, fragment or user part is refused.
  if (rest.empty() || !header_safe(rest) || rest.find_first_of("/?#@\\") != std::string::npos) {
    *why = "is not a host name";
    return std::nullopt;
  }
  std::string name = rest;
  // The port must go before the loopback test. An IPv6 literal has colons of its own and is cut
  // after its bracket instead: "[::1]:5" gives "[::1]", "localhost:1" gives "localhost".
  if (name.front() != '[') name = name.substr(0, name.find(':'));
  else name = name.substr(0, name.find(']') + 1);
  if (scheme != "https" && !(scheme == "http" && is_loopback(name))) {
    *why = "must use https";
    return std::nullopt;
  }
  return scheme + "://" + rest;
}

std::optional<std::string> analytics_url(const std::string& host, std::string* why) {
  auto base = service_base_url(host, why);
  // service_base_url writes its reason without a subject, so the setting's name goes in front:
  // "analyticsHost must use https".
  if (!base) {
    *why = "analyticsHost " + *why;
    return std::nullopt;
  }
  return *base + "/api/track";
}

namespace {

// A place service's base address: the setting when it is usable, else the
// built-in one (with a warning, so a typo does not go unnoticed).
std::string place_service(const EnvLookup& env, const nlohmann::json& doc, const char* env_name, const char* member,
                          std::string_view builtin, std::vector<std::string>& warnings) {
  auto host = env(env_name);
  // The file is asked only when the environment has no value. An environment value that is refused
  // below leads to the built-in address, not to the file's.
  if (!host) host = file_member(doc, member);
  if (host) {
    std::string why;
    if (auto url = service_base_url(*host, &why)) return *url;
    warnings.push_back(std::string(member) + " " + why);
  }
  return std::string(builtin);
}

}  // namespace

DeploymentConfig read_deployment(const EnvLookup& env, const std::optional<std::filesystem::path>& file) {
  DeploymentConfig out;
  nlohmann::json doc = nlohmann::json::object();
  if (file) {
    if (auto text = read_whole_file(*file)) {
      // With exceptions off, malformed text yields a discarded value, which is not an object.
      // Broken JSON and a valid "[]" therefore take the same branch below.
      doc = nlohmann::json::parse(*text, nullptr, false);
      if (!doc.is_object()) {
        out.warnings.push_back(file->string() + " is not a JSON object");
        doc = nlohmann::json::object();
      }
    }
  }
  out.services.ip_geolocation = place_service(env, doc, "TARNEL_IP_GEOLOCATION_HOST", "ipGeolocationHost",
                                              config::kIpGeolocationHost, out.warnings);
  out.services.place_geocoder = place_service(env, doc, "TARNEL_PLACE_GEOCODER_HOST", "placeGeocoderHost",
                                              config::kPlaceGeocoderHost, out.warnings);
  out.services.lyrics =
      place_service(env, doc, "TARNEL_LYRICS_HOST", "lyricsHost", config::kLyricsHost, out.warnings);
  out.services.translation = place_service(env, doc, "TARNEL_TRANSLATION_HOST", "translationHost",
                                           config::kTranslationHost, out.warnings);
  out.services.reverse_geocoder = place_service(env, doc, "TARNEL_REVERSE_GEOCODER_HOST", "reverseGeocoderHost",
                                                config::kReverseGeocoderHost, out.warnings);
  out.services.place_search = place_service(env, doc, "TARNEL_PLACE_SEARCH_HOST", "placeSearchHost",
                                            config::kPlaceSearchHost, out.warnings);
  out.services.prayer_calendar = place_service(env, doc, "TARNEL_PRAYER_CALENDAR_HOST", "prayerCalendarHost",
                                               config::kPrayerCalendarHost, out.warnings);
  out.services.weather =
      place_service(env, doc, "TARNEL_WEATHER_HOST", "weatherHost", config::kWeatherHost, out.warnings);

  auto host = env("TARNEL_ANALYTICS_HOST");
  if (!host) host = file_member(doc, "analyticsHost");
  auto key = env("TARNEL_ANALYTICS_KEY");
  if (!key) key = file_member(doc, "analyticsKey");
  // A lone host or a lone key leaves analytics off without a warning.
  if (!host || !key) return out;

  std::string why;
  auto url = analytics_url(*host, &why);
  if (!url) {
    out.warnings.push_back(why);
    return out;
  }
  if (!header_safe(*key)) {
    out.warnings.push_back("analyticsKey holds characters a header cannot carry");
    return out;
  }
  out.analytics = AnalyticsEndpoint{*url, *key};
  return out;
}

nlohmann::json WebServices::to_json() const {
  nlohmann::ordered_json out;
  out["analyticsHost"] = analytics_host ? nlohmann::ordered_json(*analytics_host) : nlohmann::ordered_json(nullptr);
  out["ipGeolocation"] = services.ip_geolocation;
  out["placeGeocoder"] = services.place_geocoder;
  out["lyrics"] = services.lyrics;
  out["translation"] = services.translation;
  out["reverseGeocoder"] = services.reverse_geocoder;
  out["placeSearch"] = services.place_search;
  out["prayerCalendar"] = services.prayer_calendar;
  out["weather"] = services.weather;
  return nlohmann::json::parse(out.dump());
}

WebServices web_services_of(const DeploymentConfig& cfg) {
  WebServices out{std::nullopt, cfg.services};
  if (cfg.analytics) {
    // "https://host[:port]/api/track" -> "host[:port]"
    std::string_view url = cfg.analytics->url;
    // Relies on analytics_url having put "://" into every stored address; without it the offset
    // would be wrong.
    url.remove_prefix(url.find("://") + 3);
    out.analytics_host = std::string(url.substr(0, url.find('/')));
  }
  return out;
}

}  // namespace tarnel::web
