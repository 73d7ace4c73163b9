#pragma once
// Network throughput of `system_status`: bytes per second received and sent
// over the counted adapters since the previous call.
//
// Rates come from per-interface deltas: an adapter that comes up adds its
// whole counter to a total, which would read as a spike, so only adapters
// present in both samples count. A failed table read reports zero rates
// and keeps the stored sample, so the next good reading is measured
// against real counters, not against zeros.
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/net_interfaces.h"

namespace tarnel::status {

using MonoTime = std::chrono::steady_clock::time_point;

inline constexpr std::chrono::duration<double> kMaxSampleGap{5.0};
inline constexpr double kMinElapsedSeconds = 0.001;

struct InterfaceOctets {
  uint64_t in = 0, out = 0;
};

// NET_SAMPLE: the previous sample. Written and read by `system_status` on
// the router's thread, under its mutex in one critical section.
struct NetSample {
  std::mutex mutex;
  std::optional<MonoTime> at;  // none until the first good reading
  std::map<uint64_t, InterfaceOctets> interfaces;  // by interface LUID
};

struct NetRates {
  double down = 0, up = 0;
  nlohmann::ordered_json to_json() const;
};

// The adapter filter: Ethernet or Wi-Fi, up, and not a virtual, VPN,
// tunnel, loopback or Bluetooth adapter by its description.
bool adapter_counted(const platform::IfRow& row);

NetRates read_net_rates(NetSample& sample, platform::NetInterfaces& net, MonoTime now);

}  // namespace tarnel::status
