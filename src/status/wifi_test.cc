/*
 * Follows Wi-Fi data from netsh's text to the finished list. The parsers and the merge are fed
 * handwritten input; `NetshWifi` then runs over a simulated machine in two languages; the last
 * tests look at how programs are started, with failures, hangs and the exact arguments. Lists are
 * expected to come back empty on failure, while connect and disconnect must return an error.
 */
#include "status/wifi.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_devices.h"
#include "common/fake_process_runner.h"
#include "status/program_text.h"

namespace tarnel::status {
namespace {

using platform::sim::SimDevices;
using platform::sim::SimWifi;

// Ends each line with CR LF, as Windows programs do, so the parsers must also cope with the
// carriage return.
std::string crlf(std::initializer_list<std::string_view> lines) {
  std::string out;
  for (auto l : lines) out += std::string(l) + "\r\n";
  return out;
}

TEST(WifiParse, ConnectedSsidIgnoresBssidAndEmptyValues) {
  // The BSSID line and the blank SSID are passed over, "Kafe Satu " loses its last space, and the
  // later name is not reached.
  EXPECT_EQ(parse_connected_ssid(crlf({"    Name  : Wi-Fi", "    BSSID : aa:bb", "    SSID  :   ", "    SSID  : Kafe Satu ",
                                       "    SSID  : later"})),
            "Kafe Satu");
  EXPECT_EQ(parse_connected_ssid(crlf({"    State : disconnected", "    BSSID : aa:bb"})), std::nullopt);
  // Neither line has a colon right after "SSID": one goes on with "X", the other ends there.
  EXPECT_EQ(parse_connected_ssid("SSIDX : no colon after the label\nSSID"), std::nullopt);
}

TEST(WifiParse, NetworksKeepTheStrongestPercentageUnderThem) {
  auto out = parse_networks(crlf({
      "Interface name : Wi-Fi",
      "    Signal             : 99%",  // before the first network: ignored
      "SSID 1 : Rumah",
      "    BSSID 1                 : 8c:3b:ad:00:00:01",
      "         Signal             : 40%  ",
      "             Channel Utilization:       12 (4 %)",
      "    BSSID 2                 : 8c:3b:ad:00:00:02",
      "         Sinyal             : 100%",
      "SSID 2 : ",  // hidden
      "         Signal             : 70%",
      "SSID 3 : Kafe: Lantai 2",
      "         Signal             : +55%",
      "         Signal             : 300%",
      "         Signal             : abc%",
      "SSID 4 no colon",
  }));
  // The hidden network counts as one of the three; the fourth heading has no colon and adds none.
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0].ssid, "Rumah");
  // 40 from the first access point is beaten by 100 from the second, although that line has an
  // Indonesian label. "12 (4 %)" does not end in a percent sign.
  EXPECT_EQ(out[0].signal, 100);
  EXPECT_EQ(out[1].ssid, "");
  // The 70 stays with the hidden network instead of reaching "Rumah".
  EXPECT_EQ(out[1].signal, 70);
  EXPECT_EQ(out[2].ssid, "Kafe: Lantai 2");
  // "+55" reads as 55; 300 does not fit in 8 bits and "abc" is no number, so both are ignored.
  EXPECT_EQ(out[2].signal, 55);
}

TEST(WifiParse, ProfilesSkipHeadingsAndPlaceholders) {
  // A value that starts with "<" is taken for a placeholder, so "<odd>" is dropped along with
  // "<None>". "Kafe: 2" is cut only at its first colon.
  EXPECT_EQ(parse_profiles(crlf({"", "Profiles on interface Wi-Fi:", "", "Group policy profiles (read only)",
                                 "---------------------------------", "    <None>", "",
                                 "User profiles", "-------------", "    All User Profile     : Home",
                                 "    All User Profile     : <odd>", "    Profil Semua Pengguna : Kafe: 2"})),
            (std::vector<std::string>{"Home", "Kafe: 2"}));
}

TEST(WifiMerge, DropsHiddenMergesDuplicatesMarksAndSorts) {
  std::vector<WifiNetwork> parsed{{"zeta", 50}, {"", 99}, {"Alpha", 50}, {"alpha", 50}, {"Home", 10},
                                  {"zeta", 80}, {"Work", 90}};
  auto list = merge_wifi("Home", parsed, {"Home", "alpha"});
  // "Home" leads with the weakest signal because it is connected. "zeta" takes the 80 of its
  // second entry, and the tie at 50 goes to "Alpha", as capitals come first in byte order.
  std::vector<WifiNetwork> expected{{"Home", 10, true, true},
                                    {"Work", 90, false, false},
                                    {"zeta", 80, false, false},
                                    {"Alpha", 50, false, false},
                                    {"alpha", 50, true, false}};
  EXPECT_EQ(list.networks, expected);
  // A connected network out of range is named but not listed.
  auto away = merge_wifi("Elsewhere", {{"Home", 10}}, {});
  EXPECT_EQ(away.to_json().dump(),
            R"({"connected":"Elsewhere","networks":[{"ssid":"Home","signal":10,"saved":false,"connected":false}]})");
}

// The parameter is the language in which the simulated netsh answers.
class WifiSim : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    SimWifi wifi;
    wifi.language = GetParam();
    // "Rumah" appears twice: the parser takes 92 from the first entry's access points, and the
    // merge then takes 95 from the second entry. "Café Ñ" puts non-ASCII letters through both ways
    // of decoding.
    wifi.networks = {{"Rumah", {40, 92}}, {"", {70}}, {"Kafe", {60}}, {"Rumah", {95}}, {"Café Ñ", {30}}};
    wifi.profiles = {"Rumah", "Kantor"};
    wifi.connected = "Rumah";
    devices->set_wifi(wifi);
  }
  std::shared_ptr<SimDevices> devices = std::make_shared<SimDevices>();
  NetshWifi netsh{*devices, *devices};
};

TEST_P(WifiSim, ListsFromTheThreeOutputsInEitherLanguage) {
  EXPECT_EQ(current_wifi_ssid(netsh), "Rumah");
  EXPECT_EQ(wifi_list(netsh).to_json().dump(),
            R"({"connected":"Rumah","networks":[)"
            R"({"ssid":"Rumah","signal":95,"saved":true,"connected":true},)"
            R"({"ssid":"Kafe","signal":60,"saved":false,"connected":false},)"
            R"({"ssid":"Café Ñ","signal":30,"saved":false,"connected":false}]})");
  // Through cmd with the UTF-8 switch, from the system folder.
  auto calls = devices->calls();
  // One call from `current_wifi_ssid` and three from `wifi_list`, so index 1 is the list's own
  // first read.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[1], "cmd /C chcp 65001 >nul & netsh wlan show interfaces");
}

TEST_P(WifiSim, ConnectAndDisconnectChangeTheModel) {
  // The network starts out connected, so disconnecting first lets the later connect show a real
  // change.
  ASSERT_TRUE(wifi_disconnect(netsh));
  EXPECT_EQ(current_wifi_ssid(netsh), std::nullopt);
  ASSERT_TRUE(wifi_connect(netsh, "Rumah"));
  EXPECT_EQ(current_wifi_ssid(netsh), "Rumah");
  // A network without a profile fails with netsh's own message, decoded
  // from the console code page: the é is not garbled.
  auto refused = wifi_connect(netsh, "Café Ñ");
  ASSERT_FALSE(refused);
  // The text is netsh's own, so it follows the language of the run.
  EXPECT_EQ(refused.error(), GetParam() == "id"
                                 ? "Tidak ada profil \"Café Ñ\" yang ditetapkan untuk antarmuka yang ditentukan."
                                 : "There is no profile \"Café Ñ\" assigned to the specified interface.");
}

INSTANTIATE_TEST_SUITE_P(Languages, WifiSim, ::testing::Values("en", "id"));

TEST(WifiPrograms, StartFailuresAndHangs) {
  auto devices = std::make_shared<SimDevices>();
  NetshWifi netsh{*devices, *devices};
  devices->set_wifi({.networks = {{"Rumah", {50}}}, .profiles = {"Rumah"}});
  // netsh missing: the lists are empty, connect and disconnect report the start error.
  devices->fail_call("netsh");
  EXPECT_EQ(wifi_list(netsh).to_json().dump(), R"({"connected":null,"networks":[]})");
  EXPECT_EQ(wifi_connect(netsh, "Rumah").error(), "The system cannot find the file specified. (os error 2)");
  EXPECT_EQ(wifi_disconnect(netsh).error(), "The system cannot find the file specified. (os error 2)");
  devices->fail_call("netsh", 0);
  // A hung netsh is killed at its limit; no run is left without one.
  devices->hang_program("netsh");
  // The list goes through cmd and connect starts netsh directly, so both ways of running it meet
  // the hang.
  EXPECT_EQ(wifi_list(netsh).networks.size(), 0u);
  EXPECT_FALSE(wifi_connect(netsh, "Rumah"));
  for (const auto& c : devices->calls()) EXPECT_EQ(c.find("HUNG"), std::string::npos) << c;
}

TEST(WifiPrograms, ArgumentsOfConnectAreAnArrayAndNeverReachCmd) {
  FakeProcessRunner fake;
  // Only netsh.exe is given an answer, under its full path, so the connect below has to start
  // exactly that program.
  fake.on("C:\\Windows\\System32\\netsh.exe", FakeProcessRunner::exits(0));
  auto console = std::make_shared<SimDevices>();
  NetshWifi netsh{fake, *console};
  // To cmd, the quotes and "&" in this name would end the argument and start another program. Both
  // arguments must hold the name unchanged.
  ASSERT_TRUE(wifi_connect(netsh, "a\" & calc & \"b"));
  auto seen = fake.commands();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].args, (std::vector<std::string>{"wlan", "connect", "name=a\" & calc & \"b", "ssid=a\" & calc & \"b"}));
  // An unset raw argument shows that the name was not joined into one command line string.
  EXPECT_FALSE(seen[0].raw_argument);
  EXPECT_TRUE(seen[0].time_limit);
}

}  // namespace
}  // namespace tarnel::status
