/*
 * Checks how deployment settings are resolved, refused and shown to the page. The tests feed
 * read_deployment a map in place of the process environment and, where needed, a temporary
 * deployment.json, then compare addresses and warnings. The real environment is not consulted, so
 * variables set on the machine cannot change a result.
 */
#include <gtest/gtest.h>

#include <map>

#include "common/test_files.h"
#include "web/deployment.h"

namespace tarnel::web {
namespace {

namespace fs = std::filesystem;

// The map is captured by value, so the returned lookup stays valid after the caller's temporary
// map is gone. Unlike process_env, it passes an empty string through as a value.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Deployment, AbsentByDefault) {
  auto cfg = read_deployment(env_of({}), std::nullopt);
  EXPECT_FALSE(cfg.analytics);
  EXPECT_TRUE(cfg.warnings.empty());
  // One of the two is not enough.
  EXPECT_FALSE(read_deployment(env_of({{"TARNEL_ANALYTICS_HOST", "stats.example.org"}}), std::nullopt).analytics);
  EXPECT_FALSE(read_deployment(env_of({{"TARNEL_ANALYTICS_KEY", "k"}}), std::nullopt).analytics);
}

TEST(Deployment, EnvironmentOverFile) {
  testing::TempDir temp;
  fs::path file = temp.path() / "deployment.json";
  testing::put(file, R"({"analyticsHost":"file.example.org","analyticsKey":"filekey"})");
  // With an empty environment both analytics settings come from the file, which sets the baseline
  // for the mixed case below.
  auto from_file = read_deployment(env_of({}), file);
  ASSERT_TRUE(from_file.analytics);
  EXPECT_EQ(from_file.analytics->url, "https://file.example.org/api/track");
  EXPECT_EQ(from_file.analytics->key, "filekey");

  // Host and key are resolved separately: the environment replaces the host while the key still
  // comes from the file. The trailing slash is cut before "/api/track" is added, so no double
  // slash appears.
  auto mixed = read_deployment(env_of({{"TARNEL_ANALYTICS_HOST", "https://env.example.org:8443/"}}), file);
  ASSERT_TRUE(mixed.analytics);
  EXPECT_EQ(mixed.analytics->url, "https://env.example.org:8443/api/track");
  EXPECT_EQ(mixed.analytics->key, "filekey");

  // An array is valid JSON but not an object, so the file is reported once and then treated as if
  // it had no members.
  testing::put(file, "[]");
  EXPECT_EQ(read_deployment(env_of({}), file).warnings.size(), 1u);
}

// Each host goes through analytics_url and must give exactly the listed address or be refused. An
// accepted port is kept, and a bare name gets https. 127.0.0.1.evil.org starts like a loopback
// address but is a remote name, so http is refused for it.
TEST(Deployment, HostRules) {
  struct Case {
    const char* host;
    const char* url;  // null: refused
  } cases[] = {
      {"stats.example.org", "https://stats.example.org/api/track"},
      {"https://stats.example.org", "https://stats.example.org/api/track"},
      {"http://127.0.0.1:8080", "http://127.0.0.1:8080/api/track"},
      {"http://localhost:1", "http://localhost:1/api/track"},
      {"http://[::1]:5", "http://[::1]:5/api/track"},
      {"http://stats.example.org", nullptr},  // the key would travel in the clear
      {"http://127.0.0.1.evil.org", nullptr},
      {"ftp://stats.example.org", nullptr},
      {"https://user@stats.example.org", nullptr},
      {"https://stats.example.org/path", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string why;
    auto url = analytics_url(c.host, &why);
    if (c.url) {
      EXPECT_EQ(url, std::optional<std::string>(c.url)) << c.host;
    } else {
      EXPECT_FALSE(url) << c.host;
      // A refusal must come with a reason, since read_deployment turns that text into the warning.
      EXPECT_FALSE(why.empty());
    }
  }
  // The host is valid here, so the single warning comes from the key: its CR and LF would end the
  // header line and let the rest pass as another header.
  auto bad_key = read_deployment(env_of({{"TARNEL_ANALYTICS_HOST", "a.org"}, {"TARNEL_ANALYTICS_KEY", "k\r\nx: y"}}),
                                 std::nullopt);
  EXPECT_FALSE(bad_key.analytics);
  EXPECT_EQ(bad_key.warnings.size(), 1u);
}

TEST(Deployment, PlaceServicesDefaultAndOverride) {
  auto builtin = read_deployment(env_of({}), std::nullopt);
  EXPECT_EQ(builtin.services.ip_geolocation, "https://ipwho.is");
  EXPECT_EQ(builtin.services.place_geocoder, "https://nominatim.openstreetmap.org");
  // The expected keys are in alphabetical order, not in the order to_json assigns them, because
  // the reply ends up in a plain json object, which sorts its keys.
  EXPECT_EQ(web_services_of(builtin).to_json().dump(),
            R"({"analyticsHost":null,"ipGeolocation":"https://ipwho.is","lyrics":"https://lrclib.net",)"
            R"("placeGeocoder":"https://nominatim.openstreetmap.org","placeSearch":"https://geocoding-api.open-meteo.com",)"
            R"("prayerCalendar":"https://api.aladhan.com","reverseGeocoder":"https://api.bigdatacloud.net",)"
            R"("translation":"https://translate.googleapis.com","weather":"https://api.open-meteo.com"})");
  auto prayer = read_deployment(env_of({{"TARNEL_PRAYER_CALENDAR_HOST", "http://127.0.0.1:7001"},
                                        {"TARNEL_WEATHER_HOST", "wx.example.org"},
                                        {"TARNEL_REVERSE_GEOCODER_HOST", "http://rg.example.org"}}),
                                std::nullopt);
  EXPECT_EQ(prayer.services.prayer_calendar, "http://127.0.0.1:7001");
  EXPECT_EQ(prayer.services.weather, "https://wx.example.org");
  EXPECT_EQ(prayer.services.reverse_geocoder, "https://api.bigdatacloud.net");
  // The value came from TARNEL_REVERSE_GEOCODER_HOST, yet the warning names the file member;
  // place_service uses that name for both sources. The two accepted overrides add no warning.
  EXPECT_EQ(prayer.warnings, std::vector<std::string>{"reverseGeocoderHost must use https"});

  testing::TempDir temp;
  fs::path file = temp.path() / "deployment.json";
  testing::put(file, R"({"placeGeocoderHost":"http://127.0.0.1:9000/","ipGeolocationHost":"http://ip.example.org",)"
                     R"("analyticsHost":"stats.example.org:8443","analyticsKey":"secret","lyricsHost":"http://127.0.0.1:9001",)"
                     R"("translationHost":"tr.example.org"})");
  // The file's http address for IP geolocation would be refused, but the environment value is
  // taken first, so the file's is not even looked at.
  auto cfg = read_deployment(env_of({{"TARNEL_IP_GEOLOCATION_HOST", "ip.example.net"}}), file);
  EXPECT_EQ(cfg.services.ip_geolocation, "https://ip.example.net");
  // The trailing slash in the file is dropped, because base addresses are stored without one.
  EXPECT_EQ(cfg.services.place_geocoder, "http://127.0.0.1:9000");
  EXPECT_EQ(cfg.services.lyrics, "http://127.0.0.1:9001");
  EXPECT_EQ(cfg.services.translation, "https://tr.example.org");
  EXPECT_EQ(read_deployment(env_of({{"TARNEL_LYRICS_HOST", "http://127.0.0.1:7"}}), std::nullopt).services.lyrics,
            "http://127.0.0.1:7");
  // The page learns the host, never the key.
  auto page = web_services_of(cfg).to_json();
  // The port stays while the scheme and "/api/track" are stripped.
  EXPECT_EQ(page["analyticsHost"], "stats.example.org:8443");
  EXPECT_EQ(page.dump().find("secret"), std::string::npos);

  // A position must not travel to a remote host in the clear: the built-in
  // service stays, and the refusal is reported.
  auto refused = read_deployment(env_of({}), file);
  EXPECT_EQ(refused.services.ip_geolocation, "https://ipwho.is");
  // Without the environment override the file's http address is now read and refused. The count of
  // one also shows that the file's other members were accepted.
  ASSERT_EQ(refused.warnings.size(), 1u);
  EXPECT_EQ(refused.warnings[0], "ipGeolocationHost must use https");
}

}  // namespace
}  // namespace tarnel::web
