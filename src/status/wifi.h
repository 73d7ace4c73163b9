#pragma once
// Wi-Fi: the networks in range, the saved profiles, the connected network,
// and connecting and disconnecting. The merge and sort are shared; what
// feeds them is the platform's Wi-Fi facility, on Windows netsh.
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
#include "platform/wifi.h"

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

// Windows' Wi-Fi: netsh's text, read by the parsers above.
class NetshWifi : public platform::Wifi {
 public:
  NetshWifi(ProcessRunner& programs, platform::ConsoleText& console) : programs_(programs), console_(console) {}
  std::optional<std::string> connected_ssid() override;
  std::vector<platform::WifiInRange> in_range() override;
  std::vector<std::string> saved_names() override;
  // netsh's own message when it exits with a failure code.
  std::expected<void, platform::WifiConnectError> connect(const std::string& ssid) override;
  Status disconnect() override;

 private:
  ProcessRunner& programs_;
  platform::ConsoleText& console_;
};

// The words of a platform's refusal to connect, as netsh says them where
// Windows speaks Indonesian.
inline constexpr const char* kNoWirelessInterfaceText = "Tidak ada antarmuka nirkabel pada sistem.";
std::string no_saved_network_text(const std::string& ssid);

std::optional<std::string> current_wifi_ssid(platform::Wifi& wifi);
// Never fails: what cannot be read is empty.
WifiList wifi_list(platform::Wifi& wifi);
Status wifi_connect(platform::Wifi& wifi, const std::string& ssid);
Status wifi_disconnect(platform::Wifi& wifi);

}  // namespace tarnel::status
