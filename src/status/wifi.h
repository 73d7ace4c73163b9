#pragma once
// Wi-Fi through netsh: the networks in range, the saved profiles, the
// connected network, and connecting and disconnecting.
//
// The parsers are pure functions over netsh's text (any language: they
// read positions and punctuation, not labels). The list calls run netsh
// through cmd after a switch to UTF-8; connect and disconnect run netsh
// directly (an SSID never passes through cmd), so their answer comes in the
// OEM code page and is decoded from it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/process_runner.h"
#include "common/result.h"
#include "platform/console_text.h"

namespace tarnel::status {

struct WifiNetwork {
  std::string ssid;
  uint8_t signal = 0;
  bool saved = false;
  bool connected = false;
  bool operator==(const WifiNetwork&) const = default;
  nlohmann::ordered_json to_json() const;
};

struct WifiList {
  std::optional<std::string> connected;
  std::vector<WifiNetwork> networks;
  nlohmann::ordered_json to_json() const;
};

// "netsh wlan show interfaces": the first SSID line's non-empty value.
std::optional<std::string> parse_connected_ssid(std::string_view output);
// "netsh wlan show networks mode=bssid": the numbered networks in order,
// each with the strongest percentage printed under it.
std::vector<WifiNetwork> parse_networks(std::string_view output);
// "netsh wlan show profiles": the saved profile names.
std::vector<std::string> parse_profiles(std::string_view output);
// Drops hidden and duplicate names (keeping the stronger signal), marks
// saved and connected, sorts: connected, then signal, then name bytes.
WifiList merge_wifi(std::optional<std::string> current, std::vector<WifiNetwork> parsed,
                    const std::vector<std::string>& profiles);

// cmd /C chcp 65001 >nul & netsh <args>: standard output as UTF-8; empty
// when it cannot start. Exit code and standard error are not read.
std::string run_netsh(ProcessRunner& programs, std::string_view args);

std::optional<std::string> current_wifi_ssid(ProcessRunner& programs);
WifiList wifi_list(ProcessRunner& programs);
Status wifi_connect(ProcessRunner& programs, platform::ConsoleText& console, const std::string& ssid);
Status wifi_disconnect(ProcessRunner& programs);

}  // namespace tarnel::status
