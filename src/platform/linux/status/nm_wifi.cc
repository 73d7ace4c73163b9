/*
 * Answers Wi-Fi questions by walking NetworkManager's object tree over D-Bus: from the manager to
 * its devices, and from there to access points or saved connections. A facility call makes one
 * CallDeadline and hands it down through nm_wifi_devices, saved and connection_ssid, so later
 * steps get only the time that earlier ones left. When it runs out, loops stop and what was
 * gathered so far is returned, which is why connect checks the deadline again before it says that
 * a network is not saved.
 */
#include "platform/linux/status/nm_wifi.h"

#include <algorithm>

#include "platform/linux/buses/dbus_values.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr const char* kNmDevice = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWireless = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kAccessPoint = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char* kActive = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kSettings = "org.freedesktop.NetworkManager.Settings";
constexpr const char* kConnection = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr uint32_t kDeviceTypeWifi = 2;
constexpr uint32_t kDeviceActivated = 100;

// The SSID of a saved connection, or none when it is not a Wi-Fi one.
std::optional<std::string> connection_ssid(Bus& bus, const std::string& path, const CallDeadline& deadline) {
  // Checked before the call, so that once time is up the loop in saved() runs through its
  // remaining paths without asking anything more.
  if (deadline.passed()) return std::nullopt;
  auto settings = bus.call(kNmName, path, kConnection, "GetSettings", nullptr, deadline.left_ms());
  // The reply must be a tuple holding a map of setting groups. Checking the type first keeps
  // child(0) and the lookups below from running on another shape.
  if (!settings || !settings->is(G_VARIANT_TYPE("(a{sa{sv}})"))) return std::nullopt;
  Variant all = settings->child(0);
  // g_variant_lookup_value returns a reference that the caller owns, hence adopt.
  Variant connection = Variant::adopt(g_variant_lookup_value(all.get(), "connection", G_VARIANT_TYPE_VARDICT));
  if (string_or(connection.lookup("type"), "") != "802-11-wireless") return std::nullopt;
  Variant wireless = Variant::adopt(g_variant_lookup_value(all.get(), "802-11-wireless", G_VARIANT_TYPE_VARDICT));
  // NetworkManager stores an SSID as bytes, not as a string, so it is converted here before it is
  // compared or shown.
  return bytes_text(wireless.lookup("ssid"));
}

}  // namespace

// Fails only when GetDevices itself fails. A device whose type cannot be read is skipped, and a
// deadline that passes midway gives a shorter list that still counts as success.
Result<std::vector<std::string>> nm_wifi_devices(Bus& bus, const CallDeadline& deadline) {
  auto devices = bus.call(kNmName, kNmPath, kNmName, "GetDevices", nullptr, deadline.left_ms());
  if (!devices) return fail(devices.error());
  std::vector<std::string> out;
  for (const auto& path : strings_of(devices->child(0))) {
    if (deadline.passed()) break;
    auto type = bus.get_property(kNmName, path, kNmDevice, "DeviceType", deadline.left_ms());
    if (type && u32_or(*type, 0) == kDeviceTypeWifi) out.push_back(path);
  }
  return out;
}

// Takes the first activated Wi-Fi device that yields a name, trying its saved connection first and
// its access point second. No answer, no connection and no time left all read as none.
std::optional<std::string> NmWifi::connected_ssid() {
  CallDeadline deadline(kNmTimeoutMs);
  auto devices = nm_wifi_devices(*bus_, deadline);
  if (!devices) return std::nullopt;
  for (const auto& device : *devices) {
    if (deadline.passed()) break;
    auto props = bus_->get_all(kNmName, device, kNmDevice, deadline.left_ms());
    if (!props || u32_or(props->lookup("State"), 0) != kDeviceActivated) continue;
    // An object path of "/" means no object in NetworkManager, so it is both the default here and
    // the sign to skip the device.
    auto active = string_or(props->lookup("ActiveConnection"), "/");
    if (active == "/" || deadline.passed()) continue;
    auto connection = bus_->get_property(kNmName, active, kActive, "Connection", deadline.left_ms());
    if (connection)
      if (auto ssid = connection_ssid(*bus_, string_or(*connection, "/"), deadline); ssid && !ssid->empty())
        return ssid;
    // A connection without a readable setting: the access point's name.
    if (deadline.passed()) break;
    auto ap = bus_->get_property(kNmName, device, kWireless, "ActiveAccessPoint", deadline.left_ms());
    if (!ap || string_or(*ap, "/") == "/" || deadline.passed()) continue;
    auto ssid = bus_->get_property(kNmName, string_or(*ap, "/"), kAccessPoint, "Ssid", deadline.left_ms());
    if (ssid && !bytes_text(*ssid).empty()) return bytes_text(*ssid);
  }
  return std::nullopt;
}

// Gives one row per access point, not per network: two access points of one SSID make two rows,
// and one with an empty name is kept. Merging and filtering are left to the caller.
std::vector<WifiInRange> NmWifi::in_range() {
  CallDeadline deadline(kNmTimeoutMs);
  std::vector<WifiInRange> out;
  auto devices = nm_wifi_devices(*bus_, deadline);
  if (!devices) return out;
  for (const auto& device : *devices) {
    if (deadline.passed()) break;
    auto aps = bus_->get_property(kNmName, device, kWireless, "AccessPoints", deadline.left_ms());
    if (!aps) continue;
    for (const auto& ap : strings_of(*aps)) {
      if (deadline.passed()) break;
      auto props = bus_->get_all(kNmName, ap, kAccessPoint, deadline.left_ms());
      if (!props) continue;
      // The limit is applied at 32 bits before narrowing, so 300 would become 100, where a bare
      // cast to uint8_t would wrap it to 44.
      out.push_back({bytes_text(props->lookup("Ssid")), uint8_t(std::min<uint32_t>(u32_or(props->lookup("Strength"), 0), 100))});
    }
  }
  return out;
}

std::vector<NmWifi::Saved> NmWifi::saved(const CallDeadline& deadline) {
  std::vector<Saved> out;
  if (deadline.passed()) return out;
  auto list = bus_->call(kNmName, kSettingsPath, kSettings, "ListConnections", nullptr, deadline.left_ms());
  if (!list) return out;
  for (const auto& path : strings_of(list->child(0)))
    if (auto ssid = connection_ssid(*bus_, path, deadline); ssid && !ssid->empty()) out.push_back({path, *ssid});
  return out;
}

std::vector<std::string> NmWifi::saved_names() {
  std::vector<std::string> out;
  for (auto& s : saved(CallDeadline(kNmTimeoutMs))) out.push_back(std::move(s.ssid));
  return out;
}

// Success means that NetworkManager accepted the activation; the method does not wait for the link
// to come up. Of several profiles with the same SSID the first listed is used, on the first Wi-Fi
// device.
std::expected<void, WifiConnectError> NmWifi::connect(const std::string& ssid) {
  CallDeadline deadline(kNmTimeoutMs);
  auto devices = nm_wifi_devices(*bus_, deadline);
  if (!devices) return std::unexpected(WifiConnectError(devices.error()));
  if (devices->empty()) return std::unexpected(WifiConnectError(WifiRefusal::NoWirelessInterface));
  for (const auto& s : saved(deadline)) {
    if (s.ssid != ssid) continue;
    // The last path, "/", names no particular access point and leaves that choice to
    // NetworkManager.
    auto r = bus_->call(kNmName, kNmPath, kNmName, "ActivateConnection",
                        g_variant_new("(ooo)", s.path.c_str(), devices->front().c_str(), "/"), deadline.left_ms());
    if (!r) return std::unexpected(WifiConnectError(r.error()));
    return {};
  }
  // A list cut short by the deadline may lack the wanted profile, so this must come before the
  // NoSavedNetwork answer.
  if (deadline.passed()) return std::unexpected(WifiConnectError(std::string("NetworkManager did not answer in time")));
  // Only saved networks connect, as a profile is needed on Windows too.
  return std::unexpected(WifiConnectError(WifiRefusal::NoSavedNetwork));
}

Status NmWifi::disconnect() {
  CallDeadline deadline(kNmTimeoutMs);
  auto devices = nm_wifi_devices(*bus_, deadline);
  if (!devices) return fail(devices.error());
  // A device that is not connected refuses; that is not a failure here.
  for (const auto& device : *devices)
    if (!deadline.passed()) (void)bus_->call(kNmName, device, kNmDevice, "Disconnect", nullptr, deadline.left_ms());
  return ok();
}

}  // namespace tarnel::platform::linux_desktop
