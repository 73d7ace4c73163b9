/*
 * Reads and sets the power profile through whichever of two service names answers, trying them in
 * table order. Reading moves on after any error, while setting moves on only when the service or
 * its object is missing. Both report the error of the last name they tried.
 */
#include "platform/linux/status/ppd_power_saver.h"

#include "platform/linux/buses/dbus_values.h"

namespace tarnel::platform::linux_desktop {

namespace {

struct Service {
  const char* name;
  const char* path;
};
constexpr Service kServices[] = {{"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
                                 {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"}};

}  // namespace

Result<std::string> PpdPowerSaver::current() {
  std::string error;
  for (const auto& s : kServices) {
    auto profile = bus_->get_property(s.name, s.path, s.name, "ActiveProfile", kPpdTimeoutMs);
    if (profile) return string_or(*profile, "");
    error = profile.error();
  }
  return fail(error);
}

Status PpdPowerSaver::set(const std::string& profile) {
  std::string error;
  for (const auto& s : kServices) {
    // The value is built inside the loop, so each attempt hands over a variant of its own.
    auto set = bus_->set_property(s.name, s.path, s.name, "ActiveProfile", g_variant_new_string(profile.c_str()),
                                  kPpdTimeoutMs);
    if (set) return ok();
    error = set.error();
    // Only a service that is not there sends us on to the other name.
    if (error.find("ServiceUnknown") == std::string::npos && error.find("NameHasNoOwner") == std::string::npos &&
        error.find("UnknownObject") == std::string::npos && error.find("UnknownInterface") == std::string::npos)
      break;
  }
  return fail(error);
}

std::optional<std::string> PpdPowerSaver::parse_saved(std::string_view text) {
  auto start = text.find_first_not_of(" \t\r\n");
  auto end = text.find_last_not_of(" \t\r\n");
  if (start == std::string_view::npos) return std::nullopt;
  // For " balanced\n", start is 1 and end is 8, so 8 characters are taken: "balanced".
  std::string profile(text.substr(start, end - start + 1));
  if (profile == "performance" || profile == "balanced" || profile == "power-saver") return profile;
  return std::nullopt;
}

}  // namespace tarnel::platform::linux_desktop
