// The Windows programs of the simulated machine: netsh's Wi-Fi commands in
// English or Indonesian, powercfg over one power scheme, PowerShell's
// brightness and headset-battery scripts (known by their fixed text) and
// cmd's code-page switch and "start". Anything else runs on the host.
#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "common/utf16.h"
#include "platform/powershell_scripts.h"
#include "platform/sim/sim_devices.h"

namespace tarnel::platform::sim {

namespace {

// Entry i is the UTF-16 unit for byte 0x80 + i. `to_cp437` searches the table and `decode_oem`
// indexes it, so the order is the mapping itself and there must be exactly 128 entries.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC,
    0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310,
    0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C,
    0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF,
    0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2,
    0x25A0, 0x00A0};

// UTF-8 to the OEM code page 437: what netsh prints without a code-page
// switch; characters it lacks become '?'.
std::string to_cp437(const std::string& s) {
  std::string out;
  auto units = utf8_to_utf16(s);
  // This goes by UTF-16 units, so a character that needs a surrogate pair comes out as two
  // question marks.
  for (char16_t u : units) {
    if (u < 0x80) {
      out.push_back(char(u));
      continue;
    }
    auto it = std::find(std::begin(kCp437High), std::end(kCp437High), u);
    // The position in the table is the byte's offset: a match at index 5 gives 0x85.
    out.push_back(it == std::end(kCp437High) ? '?' : char(0x80 + (it - std::begin(kCp437High))));
  }
  return out;
}

std::string lower(std::string s) {
  // The lambda takes an unsigned char because `std::tolower` is undefined for negative values,
  // which a plain char can hold for non-ASCII bytes.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// "C:\Windows\System32\netsh.exe", "netsh" -> "netsh".
std::string program_name(const std::string& program) {
  auto slash = program.find_last_of("/\\");
  std::string name = lower(slash == std::string::npos ? program : program.substr(slash + 1));
  // The name is already lower case at this point, so "NETSH.EXE" loses its ending too.
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name;
}

// A run of spaces counts as one separator, so "wlan  show " gives "wlan" and "show". Quotes are
// ordinary characters.
std::vector<std::string> split_spaces(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t j = s.find(' ', i);
    if (j == std::string::npos) j = s.size();
    // After trailing spaces `i` is at the end and `j` equals it; the test keeps an empty item out.
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

ProcessOutput exited(int code, std::string out = "", std::string err = "") {
  ProcessOutput o;
  o.exit_code = code;
  o.out = std::move(out);
  o.err = std::move(err);
  return o;
}

// Lines joined with CRLF, as Windows programs print them.
std::string crlf(const std::vector<std::string>& lines) {
  std::string out;
  // The last line gets its CRLF as well, so an empty string in the list prints as a blank line.
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

// WQL's LIKE, case-insensitive: % any run, _ one character, [set] one of a
// set (ranges and ^ negation).
bool like(std::string_view pattern, std::string_view text) {
  // The whole text has to match: when the pattern runs out, leftover text means no match.
  if (pattern.empty()) return text.empty();
  char p = pattern[0];
  if (p == '%') {
    // Tries the rest of the pattern at every split point. `k` may equal the size, so that % can
    // also swallow the text to its end.
    for (size_t k = 0; k <= text.size(); ++k)
      if (like(pattern.substr(1), text.substr(k))) return true;
    return false;
  }
  if (text.empty()) return false;
  char t = char(std::tolower((unsigned char)text[0]));
  if (p == '_') return like(pattern.substr(1), text.substr(1));
  if (p == '[') {
    // The search starts at 2 so that the character right after the opening bracket counts as a
    // member, even a closing bracket. For "[[]", `close` is 2 and the set is "[".
    size_t close = pattern.find(']', 2);
    if (close == std::string_view::npos) return false;
    auto set = pattern.substr(1, close - 1);
    // A caret on its own is an ordinary member; it negates when something follows it.
    bool negate = set.size() > 1 && set[0] == '^';
    if (negate) set.remove_prefix(1);
    bool in = false;
    for (size_t k = 0; k < set.size(); ++k) {
      // A range needs a character on both sides of the dash, so in "[a-]" the dash is a plain
      // member. The extra step of 2, with the loop's own, passes the three characters of the
      // range.
      if (k + 2 < set.size() && set[k + 1] == '-') {
        in |= t >= std::tolower((unsigned char)set[k]) && t <= std::tolower((unsigned char)set[k + 2]);
        k += 2;
      } else {
        in |= t == std::tolower((unsigned char)set[k]);
      }
    }
    return in != negate && like(pattern.substr(close + 1), text.substr(1));
  }
  return t == std::tolower((unsigned char)p) && like(pattern.substr(1), text.substr(1));
}

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
  // `at` moves past the inserted text, so a replacement that contains `from` is not replaced
  // again. Doubling backslashes would otherwise never end.
  for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
  return s;
}

}  // namespace

// The reverse of `to_cp437`, except that a '?' put in for a character the code page lacks stays a
// '?'. Each byte has a mapping, so decoding cannot fail.
std::string SimDevices::decode_oem(std::string_view bytes) {
  std::u16string units;
  for (unsigned char c : bytes) units.push_back(c < 0x80 ? char16_t(c) : kCp437High[c - 0x80]);
  return utf16_to_utf8(units);
}

// Programs other than cmd go to the host runner before the lock is taken, so `mutex_` is not held
// during that call. For cmd nothing is started; the request is written to the log.
Status SimDevices::start_detached(const ProcessCommand& command) {
  auto name = program_name(command.program);
  if (name != "cmd") return host_runner_->start_detached(command);
  std::lock_guard lock(mutex_);
  if (failing_locked("cmd")) return fail("The system cannot find the file specified. (os error 2)");
  std::string raw = command.raw_argument.value_or("");
  // The empty quotes are the window title that cmd's start takes first. With `/C start "" notepad`
  // the log gets "start notepad".
  const std::string start = "/C start \"\" ";
  if (raw.starts_with(start)) log_locked("start " + raw.substr(start.size()));
  else log_locked("cmd " + raw);
  return ok();
}

// The steps run in a fixed order: log the command, fail if the program is missing, time out if it
// hangs, and then answer. An attempt is therefore logged even when it fails, and a program set as
// both missing and hung counts as missing.
Result<ProcessOutput> SimDevices::run(const ProcessCommand& command) {
  auto name = program_name(command.program);
  if (name != "netsh" && name != "cmd" && name != "powercfg" && name != "powershell")
    return host_runner_->run(command);
  std::lock_guard lock(mutex_);
  std::string line = name;
  // An argument over 40 characters is cut to 40 plus "...", which keeps whole PowerShell scripts
  // out of the log. The raw argument is logged in full.
  for (const auto& a : command.args) line += " " + (a.size() > 40 ? a.substr(0, 40) + "..." : a);
  if (command.raw_argument) line += " " + *command.raw_argument;
  log_locked(line);
  // cmd starts netsh in its turn: either may be missing or hang.
  std::string inner = name;
  // The raw argument must begin with exactly this text, spaces included; what follows it is split
  // into netsh's arguments.
  const std::string chcp = "/C chcp 65001 >nul & netsh ";
  bool via_cmd = name == "cmd" && command.raw_argument && command.raw_argument->starts_with(chcp);
  if (via_cmd) inner = "netsh";
  // Without a power scheme powercfg counts as missing. `powercfg_locked` relies on this, as it
  // dereferences `scheme_` without a test.
  bool missing = failing_locked(name) || (via_cmd && failing_locked(inner)) || (name == "powercfg" && !scheme_);
  if (missing) return fail("The system cannot find the file specified. (os error 2)");
  // For a program run directly `inner` equals `name`, so the second test matters just for netsh
  // behind cmd.
  if (hung_[name] || hung_[inner]) {
    // A hang does not block the caller: the run returns at once as timed out. A caller that set no
    // limit would have waited forever on a real machine, so that is noted in the log for a test to
    // find.
    if (!command.time_limit) log_locked("HUNG without a time limit: " + name);
    ProcessOutput o;
    o.timed_out = true;
    o.signal = 9;
    return o;
  }
  // Code page 65001 is UTF-8, so netsh's text is passed on unchanged. Run directly, further down,
  // netsh answers in code page 437.
  if (via_cmd) return netsh_locked(split_spaces(command.raw_argument->substr(chcp.size())), true);
  // Here cmd itself ran and refused the line, so this is an exit code with error text and not a
  // failed `Result`.
  if (name == "cmd") return exited(1, "", "The syntax of the command is incorrect.\r\n");
  if (name == "netsh") return netsh_locked(command.args, false);
  if (name == "powercfg") return powercfg_locked(command.args);
  if (auto o = powershell_locked(command)) return *o;
  return exited(1, "", "The term is not recognized as the name of a cmdlet, function, script file, or operable program.\r\n");
}

// --- netsh ---

std::string SimDevices::render_interfaces_locked() const {
  bool id = wifi_.language == "id";
  // A machine with no radios listed counts as having Wi-Fi on. `render_networks_locked` and
  // `netsh_locked` use the same rule, and the three have to agree.
  bool wifi_on = radios_.empty() || radio_on_locked(RadioKind_WiFi);
  std::vector<std::string> l{"", id ? "Ada 1 antarmuka pada sistem: " : "There is 1 interface on the system: ", ""};
  // Pads the label to 23 characters so the colons line up. A longer one, such as the Indonesian
  // label of the hosted network row, pushes its colon to the right.
  auto row = [&](std::string_view en, std::string_view in, const std::string& value) {
    l.push_back(fmt::format("    {:<23}: {}", id ? in : en, value));
  };
  row("Name", "Nama", "Wi-Fi");
  row("Description", "Deskripsi", "Intel(R) Wi-Fi 6 AX201 160MHz");
  row("GUID", "GUID", "6b1f6d1e-3f61-4b8e-9a0c-2f5d1c7a9e41");
  row("Physical address", "Alamat fisik", "8c:c6:81:12:34:56");
  row("Interface type", "Jenis antarmuka", id ? "Utama" : "Primary");
  // Tested before the connection, so with the radio off the state reads disconnected even while
  // `wifi_.connected` is still set.
  if (!wifi_on) {
    row("State", "Status", id ? "terputus" : "disconnected");
    row("Radio status", "Status radio", id ? "Radio Perangkat Keras: Nyala, Radio Perangkat Lunak: Mati"
                                              : "Hardware On, Software Off");
  } else if (wifi_.connected) {
    // The signal shown is the strongest of the network's access points: 60 and 82 give "82%". It
    // stays 0 when the connected network is not in the list or has no signals.
    uint8_t signal = 0;
    for (const auto& n : wifi_.networks)
      if (n.ssid == *wifi_.connected && !n.signals.empty()) signal = *std::max_element(n.signals.begin(), n.signals.end());
    row("State", "Status", id ? "terhubung" : "connected");
    row("SSID", "SSID", *wifi_.connected);
    row("BSSID", "BSSID", "8c:3b:ad:00:00:01");
    row("Network type", "Jenis jaringan", id ? "Infrastruktur" : "Infrastructure");
    row("Radio type", "Jenis radio", "802.11ax");
    row("Authentication", "Autentikasi", "WPA2-Personal");
    row("Cipher", "Sandi", "CCMP");
    row("Connection mode", "Mode koneksi", id ? "Profil" : "Profile");
    row("Channel", "Saluran", "36");
    row("Receive rate (Mbps)", "Laju terima (Mbps)", "866.7");
    row("Transmit rate (Mbps)", "Laju kirim (Mbps)", "866.7");
    row("Signal", "Sinyal", fmt::format("{}%", signal));
    // The state keeps just the SSID of the connection, so the profile row repeats it.
    row("Profile", "Profil", *wifi_.connected);
  } else {
    row("State", "Status", id ? "terputus" : "disconnected");
  }
  l.push_back("");
  row("Hosted network status", "Status jaringan yang dihosting", id ? "Tidak tersedia" : "Not available");
  l.push_back("");
  return crlf(l);
}

std::string SimDevices::render_networks_locked() const {
  bool id = wifi_.language == "id";
  bool wifi_on = radios_.empty() || radio_on_locked(RadioKind_WiFi);
  std::vector<std::string> l{"", (id ? "Nama antarmuka : Wi-Fi " : "Interface name : Wi-Fi ")};
  if (!wifi_on) {
    // With the radio off this message replaces the list, yet `netsh_locked` still returns exit
    // code 0 with it.
    l.push_back(id ? "Antarmuka jaringan area lokal nirkabel dimatikan dan tidak mendukung operasi yang diminta."
                   : "The wireless local area network interface is powered down and doesn't support the requested "
                     "operation.");
    l.push_back("");
    return crlf(l);
  }
  l.push_back(id ? fmt::format("Ada {} jaringan yang saat ini terlihat. ", wifi_.networks.size())
                 : fmt::format("There are {} networks currently visible. ", wifi_.networks.size()));
  l.push_back("");
  for (size_t i = 0; i < wifi_.networks.size(); ++i) {
    const auto& n = wifi_.networks[i];
    // The width shrinks as the indent grows, so the colon stays in one column: 4 + 24 and 9 + 19
    // both make 28.
    auto row = [&](int indent, std::string_view en, std::string_view in, const std::string& value) {
      l.push_back(fmt::format("{}{:<{}}: {}", std::string(size_t(indent), ' '), id ? in : en, 28 - indent, value));
    };
    l.push_back(fmt::format("SSID {} : {}", i + 1, n.ssid));
    row(4, "Network type", "Jenis jaringan", id ? "Infrastruktur" : "Infrastructure");
    row(4, "Authentication", "Autentikasi", "WPA2-Personal");
    row(4, "Encryption", "Enkripsi", "CCMP ");
    for (size_t k = 0; k < n.signals.size(); ++k) {
      // The address is built from the network's and the access point's positions, which keeps them
      // apart: the second access point of the first network is 8c:3b:ad:00:01:01.
      row(4, fmt::format("BSSID {}", k + 1), fmt::format("BSSID {}", k + 1), fmt::format("8c:3b:ad:{:02x}:{:02x}:01", i, k));
      row(9, "Signal", "Sinyal", fmt::format("{}%  ", n.signals[k]));
      row(9, "Radio type", "Jenis radio", "802.11ax");
      // Access points alternate between bands by position: even ones are on 5 GHz and channel 36,
      // odd ones on 2.4 GHz and channel 6. A network with two signals therefore shows up in both.
      row(9, "Band", "Pita", k % 2 ? "2.4 GHz" : "5 GHz");
      row(9, "Channel", "Saluran", k % 2 ? "6 " : "36 ");
      l.push_back(id ? "         Beban Bss:" : "         Bss Load:");
      l.push_back(id ? "             Stasiun Terhubung:        3" : "             Connected Stations:        3");
      l.push_back(id ? "             Pemanfaatan Saluran:       12 (4 %)" : "             Channel Utilization:       12 (4 %)");
      l.push_back(id ? "             Kapasitas Medium Tersedia: 31250" : "             Medium Available Capacity: 31250");
      row(9, "Basic rates (Mbps)", "Laju dasar (Mbps)", "6 12 24");
      row(9, "Other rates (Mbps)", "Laju lain (Mbps)", "9 18 36 48 54");
    }
    l.push_back("");
  }
  return crlf(l);
}

std::string SimDevices::render_profiles_locked() const {
  bool id = wifi_.language == "id";
  // The headings are printed even when no profile is saved; the list below them is then empty.
  std::vector<std::string> l{"", id ? "Profil pada antarmuka Wi-Fi:" : "Profiles on interface Wi-Fi:", "",
                             id ? "Profil kebijakan grup (hanya baca)" : "Group policy profiles (read only)",
                             "---------------------------------", id ? "    <Tidak ada>" : "    <None>", "",
                             id ? "Profil pengguna" : "User profiles", "-------------"};
  for (const auto& p : wifi_.profiles)
    l.push_back(fmt::format("    {:<21}: {}", id ? "Profil Semua Pengguna" : "All User Profile", p));
  l.push_back("");
  return crlf(l);
}

ProcessOutput SimDevices::netsh_locked(const std::vector<std::string>& args, bool utf8) {
  bool id = wifi_.language == "id";
  // The answers are built in UTF-8 and converted in this one place. On the direct path, an SSID
  // with characters outside code page 437 therefore comes back with question marks.
  auto answer = [&](int code, const std::string& text) { return exited(code, utf8 ? text : to_cp437(text)); };
  // The joined text is in lower case, which makes the fixed commands case-insensitive. The connect
  // branch goes back to `args`, because profile names and SSIDs must keep their case.
  auto joined = [&] {
    std::string s;
    for (const auto& a : args) s += (s.empty() ? "" : " ") + lower(a);
    return s;
  }();
  if (joined == "wlan show interfaces") return answer(0, render_interfaces_locked());
  if (joined == "wlan show networks mode=bssid") return answer(0, render_networks_locked());
  if (joined == "wlan show profiles") return answer(0, render_profiles_locked());
  bool wifi_on = radios_.empty() || radio_on_locked(RadioKind_WiFi);
  if (joined == "wlan disconnect") {
    // This succeeds in any state, also with nothing connected or the radio off.
    wifi_.connected.reset();
    return answer(0, crlf({id ? "Permintaan pemutusan berhasil diselesaikan untuk antarmuka \"Wi-Fi\"."
                              : "Disconnection request was completed successfully for interface \"Wi-Fi\"."}));
  }
  if (args.size() == 4 && lower(args[0]) == "wlan" && lower(args[1]) == "connect" && args[2].starts_with("name=") &&
      args[3].starts_with("ssid=")) {
    // Both prefixes, "name=" and "ssid=", are 5 characters long.
    std::string name = args[2].substr(5), ssid = args[3].substr(5);
    // Logged before the checks, so a refused attempt is visible too.
    log_locked("netsh connect " + name);
    // The radio is checked first, then the saved profile, then the range, and the first failure
    // picks the message. Each refusal leaves the current connection as it was.
    if (!wifi_on)
      return answer(1, crlf({id ? "Antarmuka jaringan area lokal nirkabel dimatikan dan tidak mendukung operasi yang diminta."
                                : "The wireless local area network interface is powered down and doesn't support the "
                                  "requested operation."}));
    bool saved = std::find(wifi_.profiles.begin(), wifi_.profiles.end(), name) != wifi_.profiles.end();
    if (!saved)
      return answer(1, crlf({id ? fmt::format("Tidak ada profil \"{}\" yang ditetapkan untuk antarmuka yang ditentukan.", name)
                                : fmt::format("There is no profile \"{}\" assigned to the specified interface.", name)}));
    // The profile was looked up by `name`, the network is looked up by `ssid`; the two may differ.
    bool in_range = std::any_of(wifi_.networks.begin(), wifi_.networks.end(),
                                [&](const SimWifiNetwork& n) { return n.ssid == ssid; });
    if (!in_range)
      return answer(1, crlf({id ? "Jaringan yang ditentukan tidak tersedia." : "The network specified by profile \"" + name +
                                                                                   "\" is not available to connect."}));
    wifi_.connected = ssid;
    return answer(0, crlf({id ? "Permintaan koneksi berhasil diselesaikan." : "Connection request was completed successfully."}));
  }
  return answer(1, crlf({id ? "Perintah berikut tidak ditemukan: " + joined + "." : "The following command was not found: " + joined + "."}));
}

// --- powercfg ---

ProcessOutput SimDevices::powercfg_locked(const std::vector<std::string>& args) {
  auto invalid = [] { return exited(1, "Invalid Parameters -- try \"/?\" for help\r\n"); };
  // An index past the end is simply false, so `target` can be worked out before the argument count
  // is checked.
  auto is = [&](size_t i, std::string_view v) { return i < args.size() && lower(args[i]) == lower(std::string(v)); };
  bool target = is(1, "SCHEME_CURRENT") && is(2, "SUB_ENERGYSAVER") && is(3, "ESBATTTHRESHOLD");
  auto& s = *scheme_;
  if (is(0, "/query") && args.size() == 4 && target) {
    // The thresholds are printed as eight hex digits: 20 percent reads 0x00000014.
    return exited(0, crlf({"Power Scheme GUID: 381b4222-f694-41f0-9685-ff5bb260df2e  (Balanced)",
                           "  Subgroup GUID: de830923-a562-41af-a086-e3a2c6bad2da  (Energy Saver settings)",
                           "    Power Setting GUID: e69653ca-cf7f-4f05-aa73-cb833fa90ad4  (Energy Saver battery threshold)",
                           "      Minimum Possible Setting:        0x00000000",
                           "      Maximum Possible Setting:        0x00000064",
                           "      Possible Settings increment:     0x00000001",
                           "      Possible Settings units:         %",
                           fmt::format("    Current AC Power Setting Index: 0x{:08x}", s.ac_threshold),
                           fmt::format("    Current DC Power Setting Index: 0x{:08x}", s.dc_threshold), ""}));
  }
  if (is(0, "/setdcvalueindex") && args.size() == 5 && target) {
    const auto& v = args[4];
    // The order keeps `std::stoul` from throwing: it is reached with one to three digits only.
    // "100" passes; "101", "-1" and an empty value are invalid.
    if (v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos || std::stoul(v) > 100)
      return invalid();
    // The value is only parked here. A query goes on showing the old threshold until "/setactive"
    // applies the new one.
    s.pending_dc = uint32_t(std::stoul(v));
    log_locked("powercfg dc threshold " + v);
    return exited(0);
  }
  if (is(0, "/setactive") && args.size() == 2 && is(1, "SCHEME_CURRENT")) {
    // The exchange takes the parked value and clears it in one step. A further "/setactive" then
    // changes nothing, but still succeeds and is logged.
    if (s.pending_dc) s.dc_threshold = *std::exchange(s.pending_dc, std::nullopt);
    log_locked(fmt::format("powercfg active dc threshold {}", s.dc_threshold));
    return exited(0);
  }
  return invalid();
}

// --- PowerShell ---

std::optional<ProcessOutput> SimDevices::powershell_locked(const ProcessCommand& command) {
  // The script is the argument right after "-Command". Without one the result is nullopt, as for
  // an unknown script, and `run` turns that into PowerShell's "not recognized" error.
  auto at = std::find(command.args.begin(), command.args.end(), "-Command");
  if (at == command.args.end() || at + 1 == command.args.end()) return std::nullopt;
  const std::string& script = *(at + 1);
  if (script == scripts::kBrightnessRead) {
    if (!panel_.wmi)
      return exited(1, "", "WmiMonitorBrightness kosong (bukan panel internal / driver tidak mendukung)\r\nAt line:1 "
                           "char:166\r\n+ CategoryInfo          : OperationStopped\r\n");
    // A non-empty `wmi_output` is returned as it stands, with no line end added, so a scenario can
    // supply odd output.
    return exited(0, panel_.wmi_output.empty() ? fmt::format("{}\r\n", panel_.wmi_level) : panel_.wmi_output);
  }
  if (script.starts_with(scripts::kBrightnessSetHead) && script.ends_with(scripts::kBrightnessSetTail)) {
    // The level is whatever stands between the fixed head and tail of the script.
    auto level = script.substr(scripts::kBrightnessSetHead.size(),
                               script.size() - scripts::kBrightnessSetHead.size() - scripts::kBrightnessSetTail.size());
    // The limit is that of a byte, not 100: "255" is accepted and "256" is refused. A bad number
    // is reported before the panel is checked for WMI support.
    if (level.empty() || level.size() > 3 || level.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(level) > 255)
      return exited(1, "", "Cannot convert value to type System.Byte.\r\n");
    if (!panel_.wmi) return exited(1, "", "WmiMonitorBrightnessMethods kosong\r\n");
    panel_.wmi_level = uint32_t(std::stoul(level));
    log_locked("WmiSetBrightness " + level);
    return exited(0);
  }
  if (script == scripts::kHeadsetBattery) {
    std::string addr, name;
    for (const auto& [k, v] : command.env) {
      if (k == "TARNEL_BT_ADDR") addr = v;
      if (k == "TARNEL_BT_NAME") name = v;
    }
    // The two filters as the script builds them, read back by WQL: a string
    // literal's doubled quote and escaped backslash stand for one.
    std::vector<std::pair<std::string, std::string>> filters;  // (instance id pattern, name pattern)
    // The address filter goes in first, so a device found by address wins over one found by name.
    // An empty variable adds no filter.
    if (!addr.empty()) filters.push_back({"BTH%" + addr + "%", "%"});
    if (!name.empty()) {
      std::string nn = replace_all(name, "\\", "\\\\");
      // The bracket must be escaped before % and _, because their escapes bring in brackets of
      // their own. "5%[x" becomes "5%[[]x" and then "5[%][[]x"; the other way round, the bracket
      // of "[%]" would be escaped again.
      nn = replace_all(nn, "[", "[[]");
      nn = replace_all(nn, "%", "[%]");
      nn = replace_all(nn, "_", "[_]");
      nn = replace_all(nn, "\\\\", "\\");
      // The closing % makes this a match on the beginning of the device name.
      filters.push_back({"BTH%", nn + "%"});
    }
    for (const auto& [id_pattern, name_pattern] : filters) {
      for (const auto& d : bluetooth_) {
        // Twelve upper-case hex digits with leading zeros: 0xAB becomes "0000000000AB". A device
        // without an address gets twelve zeros.
        std::string address = d.address ? fmt::format("{:012X}", *d.address) : "000000000000";
        std::string pnp = "BTHENUM\\{0000110B-0000-1000-8000-00805F9B34FB}_VID&0001004C_PID&200E\\7&2C5B4D3&0&" +
                          address + "_C00000000";
        // A matching device without a battery value is passed over and the search goes on, first
        // through the other devices and then with the next filter.
        if (like(id_pattern, pnp) && like(name_pattern, d.name) && d.battery) return exited(0, fmt::format("{}\r\n", *d.battery));
      }
    }
    // Finding no battery is not an error: the script ends with exit code 0 and prints nothing.
    return exited(0);
  }
  return std::nullopt;
}

}  // namespace tarnel::platform::sim
