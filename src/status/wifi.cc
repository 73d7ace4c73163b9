/*
 * Turns netsh's text into Wi-Fi lists and carries out connecting and disconnecting. `wifi_list`
 * makes three separate reads through `platform::Wifi`, and `merge_wifi` joins them by exact
 * network name. `NetshWifi` serves those reads by running one netsh command each and parsing its
 * text; a command that cannot run gives empty text, which the parsers read as nothing found. No
 * result is kept between calls.
 */
#include "status/wifi.h"

#include <algorithm>

#include "status/program_text.h"
#include "status/windows_programs.h"

namespace tarnel::status {

nlohmann::ordered_json WifiNetwork::to_json() const {
  return {{"ssid", ssid}, {"signal", signal}, {"saved", saved}, {"connected", connected}};
}

nlohmann::ordered_json WifiList::to_json() const {
  auto list = nlohmann::ordered_json::array();
  for (const auto& n : networks) list.push_back(n.to_json());
  return {{"connected", connected ? nlohmann::ordered_json(*connected) : nullptr}, {"networks", std::move(list)}};
}

std::optional<std::string> parse_connected_ssid(std::string_view output) {
  for (auto raw : output_lines(output)) {
    auto line = trim_space(raw);
    // BSSID lines do not start with "SSID".
    if (!line.starts_with("SSID")) continue;
    auto rest = trim_space_start(line.substr(4));
    // Only a colon may follow the label, so "SSID 1 : x" and "SSIDX : x" do not match.
    if (!rest.starts_with(':')) continue;
    auto value = trim_space(rest.substr(1));
    // An empty value does not end the search; a later SSID line may still carry the name.
    if (!value.empty()) return std::string(value);
  }
  return std::nullopt;
}

std::vector<WifiNetwork> parse_networks(std::string_view output) {
  std::vector<WifiNetwork> out;
  for (auto raw : output_lines(output)) {
    auto line = trim_space(raw);
    if (line.size() > 3 && line.starts_with("SSID")) {
      auto rest = trim_space_start(line.substr(4));
      // A digit after the label marks the heading of a network: "SSID 1 : Rumah" leaves "1 :
      // Rumah".
      if (!rest.empty() && rest[0] >= '0' && rest[0] <= '9') {
        auto colon = rest.find(':');
        // A hidden network is added with an empty name, so that the percentages under it do not go
        // to the network before it. The cut is at the first colon, which keeps "Kafe: Lantai 2"
        // whole.
        if (colon != std::string_view::npos) out.push_back({std::string(trim_space(rest.substr(colon + 1)))});
        // Keeps a heading from being read as a signal line: a network named "50%" would otherwise
        // set its own strength.
        continue;
      }
    }
    // Any percentage under a network counts, whatever its label's language:
    // the strongest access point wins.
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto value = trim_space(line.substr(colon + 1));
    // The sign must end the value, so a channel load such as "12 (4 %)" is passed over.
    if (!value.ends_with('%')) continue;
    auto number = parse_u8(trim_space(value.substr(0, value.size() - 1)));
    // A percentage before the first network has no owner and is dropped.
    if (number && !out.empty()) out.back().signal = std::max(out.back().signal, *number);
  }
  return out;
}

std::vector<std::string> parse_profiles(std::string_view output) {
  std::vector<std::string> out;
  for (auto line : output_lines(output)) {
    // Only lines with text on both sides of the first colon are profiles. A heading such as
    // "Profiles on interface Wi-Fi:" has nothing after it, and rulers have no colon.
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    auto before = trim_space(line.substr(0, colon));
    auto after = trim_space(line.substr(colon + 1));
    // "<None>" and its translations mark an empty group.
    if (before.empty() || after.empty() || after.starts_with('<')) continue;
    out.emplace_back(after);
  }
  return out;
}

// `current` is returned even when no network in range bears that name; then no entry is marked
// connected.
WifiList merge_wifi(std::optional<std::string> current, std::vector<WifiNetwork> parsed,
                    const std::vector<std::string>& profiles) {
  std::vector<WifiNetwork> kept;
  for (auto& n : parsed) {
    if (n.ssid.empty()) continue;
    // A repeated name keeps its first entry and raises its signal: "zeta" at 50 and later 80
    // becomes one "zeta" at 80.
    auto same = std::find_if(kept.begin(), kept.end(), [&](const WifiNetwork& k) { return k.ssid == n.ssid; });
    if (same != kept.end()) {
      same->signal = std::max(same->signal, n.signal);
      continue;
    }
    kept.push_back(std::move(n));
  }
  for (auto& n : kept) {
    n.saved = std::find(profiles.begin(), profiles.end(), n.ssid) != profiles.end();
    n.connected = current && *current == n.ssid;
  }
  // Names are unique by now, so the name comparison settles every tie. It goes by bytes, which
  // puts "Alpha" before "alpha".
  std::stable_sort(kept.begin(), kept.end(), [](const WifiNetwork& a, const WifiNetwork& b) {
    if (a.connected != b.connected) return a.connected;
    if (a.signal != b.signal) return a.signal > b.signal;
    return a.ssid < b.ssid;
  });
  // Moved only here, since the marking loop above still reads `current`.
  return {std::move(current), std::move(kept)};
}

std::string run_netsh(ProcessRunner& programs, std::string_view args) {
  ProcessCommand cmd;
  cmd.program = system_program("cmd.exe");
  // cmd interprets this whole string, including the "&", so `args` must be fixed words; the three
  // list methods pass literals. Text from outside, such as a network name, belongs in
  // `run_netsh_direct`.
  cmd.raw_argument = "/C chcp 65001 >nul & netsh " + std::string(args);
  cmd.cwd = system_folder();
  cmd.time_limit = kNetshTimeLimit;
  auto run = programs.run(cmd);
  if (!run) return "";
  return output_text(run->out);
}

std::optional<std::string> NetshWifi::connected_ssid() {
  return parse_connected_ssid(run_netsh(programs_, "wlan show interfaces"));
}

std::vector<platform::WifiInRange> NetshWifi::in_range() {
  std::vector<platform::WifiInRange> out;
  for (auto& n : parse_networks(run_netsh(programs_, "wlan show networks mode=bssid")))
    out.push_back({std::move(n.ssid), n.signal});
  return out;
}

std::vector<std::string> NetshWifi::saved_names() { return parse_profiles(run_netsh(programs_, "wlan show profiles")); }

namespace {

// Hands the arguments over as separate strings, without cmd and so without the switch to UTF-8.
// The output stays in the console's code page until the caller decodes it.
Result<ProcessOutput> run_netsh_direct(ProcessRunner& programs, std::vector<std::string> args) {
  ProcessCommand cmd;
  cmd.program = system_program("netsh.exe");
  cmd.args = std::move(args);
  cmd.time_limit = kNetshTimeLimit;
  return programs.run(cmd);
}

}  // namespace

std::expected<void, platform::WifiConnectError> NetshWifi::connect(const std::string& ssid) {
  // The profile is looked up by the network's own name, so a profile saved under another name is
  // not found.
  auto run = run_netsh_direct(programs_, {"wlan", "connect", "name=" + ssid, "ssid=" + ssid});
  if (!run) return std::unexpected(platform::WifiConnectError(run.error()));
  if (run->success()) return {};
  // netsh ran but refused: its own message becomes the error, while a failed start above reports
  // the system's text.
  return std::unexpected(platform::WifiConnectError(std::string(trim_space(console_.decode_oem(run->out)))));
}

Status NetshWifi::disconnect() {
  auto run = run_netsh_direct(programs_, {"wlan", "disconnect"});
  if (!run) return fail(run.error());
  return ok();
}

std::optional<std::string> current_wifi_ssid(platform::Wifi& wifi) { return wifi.connected_ssid(); }

WifiList wifi_list(platform::Wifi& wifi) {
  auto current = wifi.connected_ssid();
  std::vector<WifiNetwork> networks;
  // These entries carry only name and signal; `merge_wifi` fills in the saved and connected flags.
  for (auto& n : wifi.in_range()) networks.push_back({std::move(n.ssid), n.signal});
  auto profiles = wifi.saved_names();
  return merge_wifi(std::move(current), std::move(networks), profiles);
}

std::string no_saved_network_text(const std::string& ssid) {
  return "Tidak ada profil \"" + ssid + "\" yang ditetapkan untuk antarmuka yang ditentukan.";
}

Status wifi_connect(platform::Wifi& wifi, const std::string& ssid) {
  auto done = wifi.connect(ssid);
  if (done) return ok();
  // A platform answers either with finished text, passed on as it is, or with a refusal code that
  // is put into words below.
  if (auto* text = std::get_if<std::string>(&done.error())) return fail(*text);
  switch (std::get<platform::WifiRefusal>(done.error())) {
    case platform::WifiRefusal::NoWirelessInterface: return fail(kNoWirelessInterfaceText);
    case platform::WifiRefusal::NoSavedNetwork: return fail(no_saved_network_text(ssid));
  }
  // Reached only for a value outside the two cases.
  return fail(kNoWirelessInterfaceText);
}

Status wifi_disconnect(platform::Wifi& wifi) { return wifi.disconnect(); }

}  // namespace tarnel::status
