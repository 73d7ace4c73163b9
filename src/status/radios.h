#pragma once
// Radios and airplane mode: which radios exist and are on, switching all
// Wi-Fi or all Bluetooth radios, and airplane mode that remembers which
// kinds were on.
#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/process_runner.h"
#include "common/result.h"
#include "platform/bluetooth.h"
#include "platform/radios.h"
#include "platform/wifi.h"

namespace tarnel::status {

struct RadioState {
  bool wifi_present = false;
  bool wifi_on = false;
  std::optional<std::string> ssid;
  bool bluetooth_present = false;
  bool bluetooth_on = false;
  std::vector<std::string> bluetooth_connected;
  bool airplane = false;
  nlohmann::ordered_json to_json() const;
};

// AIRPLANE_SAVED: which kinds were on when airplane mode went on. Read and
// written only by `system_airplane_set` (blocking workers, any number at
// once), under its mutex.
struct AirplaneSaved {
  std::mutex mutex;
  bool wifi = false, bluetooth = false, mobile_broadband = false;
};

// Never fails: a failed listing reads as no radios.
RadioState system_radios(platform::Radios& radios, platform::Wifi& wifi, platform::Bluetooth& bluetooth);

// "wifi" -> Wi-Fi, "bluetooth" -> Bluetooth, exactly; none otherwise.
std::optional<uint32_t> radio_kind_named(std::string_view kind);
// "Jenis radio tidak dikenal: <kind>" for an unknown kind, before any work.
Status check_radio_kind(std::string_view kind);

// Switches one radio; the refusal text names the access status.
Status set_radio_state(platform::Radio& radio, bool on);
Status system_radio_set(platform::Radios& radios, uint32_t kind, bool on);
Status system_airplane_set(platform::Radios& radios, AirplaneSaved& saved, bool on);

}  // namespace tarnel::status
