#pragma once
// Wi-Fi through NetworkManager (org.freedesktop.NetworkManager on the system
// bus): its Wi-Fi devices, their access points, the saved Wi-Fi
// connections, activating a saved one and disconnecting. Each facility call
// has one time limit, kNmTimeoutMs, over all the D-Bus calls it makes (a list
// of access points is one call each), and what it read by then is its
// answer. Calls go to the well-known name, so a NetworkManager that restarts
// is asked again at the next call; one that is gone reads as no Wi-Fi (empty
// lists) and refuses to connect with its own error text.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/buses/call_deadline.h"
#include "platform/linux/buses/dbus.h"
#include "platform/wifi.h"

namespace tarnel::platform::linux_desktop {

inline constexpr int kNmTimeoutMs = 3000;
inline constexpr const char* kNmName = "org.freedesktop.NetworkManager";
inline constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";

// The object paths of NetworkManager's Wi-Fi devices; an error when it
// cannot be asked.
Result<std::vector<std::string>> nm_wifi_devices(Bus& bus, const CallDeadline& deadline = CallDeadline(kNmTimeoutMs));

class NmWifi : public Wifi {
 public:
  explicit NmWifi(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
  std::optional<std::string> connected_ssid() override;
  std::vector<WifiInRange> in_range() override;
  std::vector<std::string> saved_names() override;
  std::expected<void, WifiConnectError> connect(const std::string& ssid) override;
  Status disconnect() override;

 private:
  struct Saved {
    std::string path, ssid;
  };
  std::vector<Saved> saved(const CallDeadline& deadline);
  std::shared_ptr<Bus> bus_;
};

}  // namespace tarnel::platform::linux_desktop
