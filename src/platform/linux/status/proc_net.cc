/*
 * Builds the interface table by joining two kernel sources: byte counters from proc/net/dev, and
 * type, index and state from each interface's folder under sys/class/net. kind_of turns the
 * folder's entries into an interface type, with 0 for whatever does not qualify. Only an
 * unreadable counter file fails the whole call.
 */
#include "platform/linux/status/proc_net.h"

#include "platform/linux/status/kernel_files.h"

#include <fstream>
#include <sstream>

namespace tarnel::platform::linux_desktop {

namespace {

constexpr unsigned kArphrdEther = 1;
constexpr unsigned kArphrdLoopback = 772;

uint32_t kind_of(const std::filesystem::path& dir) {
  unsigned arphrd = 0;
  try {
    arphrd = unsigned(std::stoul(first_line(dir / "type")));
  } catch (...) {
    return 0;
  }
  if (arphrd == kArphrdLoopback) return IF_TYPE_SOFTWARE_LOOPBACK;
  if (arphrd != kArphrdEther) return 0;
  std::error_code ec;
  // Tested before the device link, because a Wi-Fi card has that link too and would otherwise pass
  // as Ethernet. The error_code overloads keep a failed lookup from throwing.
  if (std::filesystem::exists(dir / "wireless", ec) || std::filesystem::exists(dir / "phy80211", ec))
    return IF_TYPE_IEEE80211;
  // Virtual interfaces have no device of their own; Bluetooth PAN does, and
  // is dropped by its description.
  if (std::filesystem::exists(dir / "device", ec) && !std::filesystem::exists(dir / "bridge", ec))
    return IF_TYPE_ETHERNET_CSMACD;
  return 0;
}

}  // namespace

Result<std::vector<IfRow>> ProcNetInterfaces::get_if_table2() {
  std::ifstream in(root_ / "proc/net/dev");
  if (!in) return fail("/proc/net/dev unreadable");
  std::vector<IfRow> rows;
  std::string line;
  uint64_t index = 0;
  while (std::getline(in, line)) {
    auto colon = line.find(':');
    // The two heading lines have no "name:" field.
    if (colon == std::string::npos || line.find('|') != std::string::npos) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    std::istringstream fields(line.substr(colon + 1));
    uint64_t v[16] = {};
    for (auto& f : v) fields >> f;
    // A field that is no number drops the row; a row that merely ends early is kept, with the
    // counters it lacks at 0.
    if (!fields && !fields.eof()) continue;
    auto dir = root_ / "sys/class/net" / name;
    IfRow row;
    // The kernel's interface index stays with the interface while it exists.
    try {
      row.interface_luid = std::stoull(first_line(dir / "ifindex"));
    } catch (...) {
      // The fallback starts at 4294967297, above the range of kernel indexes, so it cannot equal a
      // real one.
      row.interface_luid = (uint64_t(1) << 32) + ++index;
    }
    std::string description = name;
    if (name.starts_with("bnep")) description += " bluetooth";
    row.description.assign(description.begin(), description.end());
    row.type = kind_of(dir);
    row.oper_status = first_line(dir / "operstate") == "up" ? IfOperStatusUp : IfOperStatusDown;
    row.in_octets = v[0];
    // Eight receive columns come first, so v[0] is bytes received and v[8] is bytes sent.
    row.out_octets = v[8];
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tarnel::platform::linux_desktop
