/*
 * Reads the radios into one snapshot and switches them by kind. Each call takes a fresh list from
 * `Radios` and folds several radios of one kind into a single flag. Airplane mode itself is worked
 * out from the radio states on each read; `AirplaneSaved` holds only the kinds to switch back on.
 * The two setters ask for access before listing, go on to the remaining radios after one fails,
 * and return the last failure.
 */
#include "status/radios.h"

#include <fmt/format.h>

#include "status/bluetooth_devices.h"
#include "status/wifi.h"

namespace tarnel::status {

using namespace platform;

nlohmann::ordered_json RadioState::to_json() const {
  return {{"wifiPresent", wifi_present},
          {"wifiOn", wifi_on},
          {"ssid", ssid ? nlohmann::ordered_json(*ssid) : nullptr},
          {"bluetoothPresent", bluetooth_present},
          {"bluetoothOn", bluetooth_on},
          {"bluetoothConnected", bluetooth_connected},
          {"airplane", airplane}};
}

namespace {

// Radios of other kinds are left out of both the snapshot and airplane mode: with Wi-Fi off and an
// unlisted kind on, `airplane` still reads true.
bool airplane_kind(uint32_t kind) {
  return kind == RadioKind_WiFi || kind == RadioKind_MobileBroadband || kind == RadioKind_Bluetooth;
}

// A failed read of the kind counts as a kind we ignore; of the state, as off.
uint32_t kind_of(Radio& r) { return r.kind().value_or(0); }
bool is_on(Radio& r) { return r.state().value_or(RadioState_Off) == RadioState_On; }

}  // namespace

RadioState system_radios(Radios& radios, platform::Wifi& wifi, Bluetooth& bluetooth) {
  RadioState s;
  auto list = radios.get_radios();
  bool seen = false, any_on = false;
  // A failed listing loops over an empty vector, so the defaults of `s` are the answer.
  for (const auto& r : list ? *list : std::vector<std::shared_ptr<Radio>>{}) {
    uint32_t kind = kind_of(*r);
    if (!airplane_kind(kind)) continue;
    bool on = is_on(*r);
    seen = true;
    any_on |= on;
    if (kind == RadioKind_WiFi) s.wifi_present = true, s.wifi_on |= on;
    if (kind == RadioKind_Bluetooth) s.bluetooth_present = true, s.bluetooth_on |= on;
  }
  // `seen` keeps a machine without radios from reading as airplane mode.
  s.airplane = seen && !any_on;
  // Looked up after the loop, because one radio that is on is enough, and skipped when all are
  // off.
  if (s.wifi_on) s.ssid = current_wifi_ssid(wifi);
  if (s.bluetooth_on) {
    if (auto devices = query_bluetooth_devices(bluetooth))
      for (const auto& d : *devices)
        if (d.connected) s.bluetooth_connected.push_back(d.name);
  }
  return s;
}

std::optional<uint32_t> radio_kind_named(std::string_view kind) {
  if (kind == "wifi") return RadioKind_WiFi;
  if (kind == "bluetooth") return RadioKind_Bluetooth;
  return std::nullopt;
}

Status check_radio_kind(std::string_view kind) {
  if (!radio_kind_named(kind)) return fail("Jenis radio tidak dikenal: " + std::string(kind));
  return ok();
}

Status set_radio_state(Radio& radio, bool on) {
  auto access = radio.set_state(on ? RadioState_On : RadioState_Off);
  if (!access) return fail(access.error());
  // The call worked but was refused; the number is the access status, so DeniedByUser gives "kode
  // 2".
  if (*access != RadioAccessStatus_Allowed) return fail(fmt::format("Windows menolak mengubah radio (kode {})", *access));
  return ok();
}

Status system_radio_set(Radios& radios, uint32_t kind, bool on) {
  (void)radios.request_access();
  auto list = radios.get_radios();
  if (!list) return fail(list.error());
  bool found = false;
  Status last = ok();
  for (const auto& r : *list) {
    if (kind_of(*r) != kind) continue;
    found = true;
    if (auto s = set_radio_state(*r, on); !s) last = s;
  }
  // `last` starts as ok, so without this check a missing device would read as success.
  if (!found) return fail("Perangkat radio tidak ditemukan");
  return last;
}

Status system_airplane_set(Radios& radios, AirplaneSaved& saved, bool on) {
  (void)radios.request_access();
  auto list = radios.get_radios();
  if (!list) return fail(list.error());
  Status last = ok();
  if (on) {
    // Noted before anything is switched, since afterwards every radio would read as off. One radio
    // that is on marks its whole kind.
    bool wifi = false, bluetooth = false, mobile = false;
    for (const auto& r : *list) {
      uint32_t kind = kind_of(*r);
      if (!airplane_kind(kind) || !is_on(*r)) continue;
      wifi |= kind == RadioKind_WiFi;
      bluetooth |= kind == RadioKind_Bluetooth;
      mobile |= kind == RadioKind_MobileBroadband;
    }
    // A second airplane-on, with everything already off, keeps what the
    // first one saved.
    if (wifi || bluetooth || mobile) {
      std::lock_guard lock(saved.mutex);
      saved.wifi = wifi, saved.bluetooth = bluetooth, saved.mobile_broadband = mobile;
    }
    for (const auto& r : *list)
      if (airplane_kind(kind_of(*r)))
        if (auto s = set_radio_state(*r, false); !s) last = s;
    return last;
  }
  // Copied out so that the lock is not held while radios switch. The save is not cleared, so a
  // repeated airplane-off restores the same kinds.
  bool wifi, bluetooth, mobile;
  {
    std::lock_guard lock(saved.mutex);
    wifi = saved.wifi, bluetooth = saved.bluetooth, mobile = saved.mobile_broadband;
  }
  // With nothing saved, Wi-Fi and Bluetooth are the default and mobile broadband stays as it is. A
  // save of mobile broadband alone skips this and restores just that.
  if (!wifi && !bluetooth && !mobile) wifi = bluetooth = true;
  for (const auto& r : *list) {
    uint32_t kind = kind_of(*r);
    bool target = (kind == RadioKind_WiFi && wifi) || (kind == RadioKind_Bluetooth && bluetooth) ||
                  (kind == RadioKind_MobileBroadband && mobile);
    if (target)
      if (auto s = set_radio_state(*r, true); !s) last = s;
  }
  return last;
}

}  // namespace tarnel::status
