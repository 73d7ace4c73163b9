#pragma once
// Wi-Fi at the level of the facility: the connected network, the networks in
// range, the saved network names, connecting by name and disconnecting.
// Windows serves it by running netsh and reading its text; Linux by asking
// NetworkManager. The merge and sort of the list sit above, shared.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/result.h"

namespace tarnel::platform {

// One network (or access point) seen in range; the same name may repeat.
struct WifiInRange {
  std::string ssid;     // may be empty: a hidden network
  uint8_t signal = 0;   // percent, the strongest seen
  bool operator==(const WifiInRange&) const = default;
};

// A connect that the platform refused before the system was asked, where
// the system has no words of its own: the product words it (status/wifi.h).
enum class WifiRefusal { NoWirelessInterface, NoSavedNetwork };
// A refusal, or the system's own error text.
using WifiConnectError = std::variant<WifiRefusal, std::string>;

class Wifi {
 public:
  virtual ~Wifi() = default;
  // The connected network's name; none when not connected or unreadable.
  virtual std::optional<std::string> connected_ssid() = 0;
  // What is in range, in the system's order; empty when it cannot be read.
  virtual std::vector<WifiInRange> in_range() = 0;
  // The names of the saved networks; empty when they cannot be read.
  virtual std::vector<std::string> saved_names() = 0;
  // Connects to the saved network of this name; the system's message when
  // it refuses or fails.
  virtual std::expected<void, WifiConnectError> connect(const std::string& ssid) = 0;
  // Leaves the current network; only a failure to reach the system is an
  // error.
  virtual Status disconnect() = 0;
};

}  // namespace tarnel::platform
