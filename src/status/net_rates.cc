/*
 * Turns the adapters' running octet counters into download and upload rates. Each call reads the
 * interface table, drops the adapters the filter rejects, and compares the rest with the sample
 * stored by the previous call, then replaces that sample. The table is read before the lock is
 * taken; the comparison and the replacement happen under it.
 */
#include "status/net_rates.h"

#include <cmath>
#include <limits>
#include <string>

#include "common/utf16.h"

namespace tarnel::status {

namespace {

// Lower case for the filter's ASCII needles: ASCII letters, and the Kelvin
// sign, the one non-ASCII letter whose lower case is an ASCII letter (k).
std::string lower_for_filter(const std::u16string& description) {
  // Description is a fixed field: its text ends at the first NUL.
  std::u16string units = description.substr(0, description.find(u'\0'));
  for (auto& u : units) {
    if (u >= u'A' && u <= u'Z') u = char16_t(u + 32);
    else if (u == u'\u212A') u = u'k';
  }
  return utf16_to_utf8(units);
}

// The test subtracts from the maximum because a + b could itself wrap: with b = 1 only the largest
// a saturates.
uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

// JSON has no infinity or NaN, so such a rate is written as null.
nlohmann::ordered_json rate_json(double r) { return std::isfinite(r) ? nlohmann::ordered_json(r) : nullptr; }

}  // namespace

nlohmann::ordered_json NetRates::to_json() const { return {{"down", rate_json(down)}, {"up", rate_json(up)}}; }

bool adapter_counted(const platform::IfRow& row) {
  if (row.type != platform::IF_TYPE_ETHERNET_CSMACD && row.type != platform::IF_TYPE_IEEE80211) return false;
  if (row.oper_status != platform::IfOperStatusUp) return false;
  auto text = lower_for_filter(row.description);
  for (const char* needle :
       {"virtual", "vmware", "hyper-v", "loopback", "vpn", "tap-", "tunnel", "pseudo", "bluetooth"})
    if (text.find(needle) != std::string::npos) return false;
  return true;
}

NetRates read_net_rates(NetSample& sample, platform::NetInterfaces& net, MonoTime now) {
  auto table = net.get_if_table2();
  std::map<uint64_t, InterfaceOctets> current;
  if (table) {
    for (const auto& row : *table) {
      if (!adapter_counted(row)) continue;
      // A new entry starts at zero, and rows that share a LUID are added together.
      auto& c = current[row.interface_luid];
      c.in = saturating_add(c.in, row.in_octets);
      c.out = saturating_add(c.out, row.out_octets);
    }
  }
  std::lock_guard lock(sample.mutex);
  if (!table) return {};
  NetRates rates;
  if (sample.at) {
    std::chrono::duration<double> elapsed = now - *sample.at;
    if (elapsed <= kMaxSampleGap) {
      double seconds = std::max(elapsed.count(), kMinElapsedSeconds);
      uint64_t down = 0, up = 0;
      for (const auto& [luid, c] : current) {
        auto prev = sample.interfaces.find(luid);
        if (prev == sample.interfaces.end()) continue;  // just came up: no delta yet
        // A counter below its stored value counts as 0, since the unsigned subtraction would wrap
        // to a huge number.
        down = saturating_add(down, c.in >= prev->second.in ? c.in - prev->second.in : 0);
        up = saturating_add(up, c.out >= prev->second.out ? c.out - prev->second.out : 0);
      }
      rates = {double(down) / seconds, double(up) / seconds};
    }
  }
  // The base also moves after too long a gap: that call answers zero, and the next is measured
  // from here.
  sample.at = now;
  sample.interfaces = std::move(current);
  return rates;
}

}  // namespace tarnel::status
