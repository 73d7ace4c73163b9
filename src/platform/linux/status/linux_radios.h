#pragma once
// The machine's radios for the radio switches and airplane mode:
// - Wi-Fi: one radio when NetworkManager has a Wi-Fi device, on when its
//   WirelessEnabled and WirelessHardwareEnabled are both true, switched by
//   setting WirelessEnabled (NetworkManager blocks the card in rfkill);
// - Bluetooth: one radio per BlueZ adapter (org.bluez, Adapter1), on when
//   Powered, switched by setting Powered;
// - mobile broadband, and Wi-Fi or Bluetooth whose service is not running:
//   the kernel's rfkill switches of that type, switched through /dev/rfkill.
// Every D-Bus call has a time limit and goes to the service's well-known
// name, so a restarted service is found again at the next listing; a
// vanished one leaves its kind to rfkill. A refusal (no permission) is an
// access status of "denied by the system".
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/buses/dbus.h"
#include "platform/radios.h"

namespace tarnel::platform::linux_desktop {

inline constexpr int kRadioTimeoutMs = 3000;

class LinuxRadios : public Radios {
 public:
  LinuxRadios(std::shared_ptr<Bus> bus, std::filesystem::path root) : bus_(std::move(bus)), root_(std::move(root)) {}
  Result<uint32_t> request_access() override { return RadioAccessStatus_Allowed; }
  Result<std::vector<std::shared_ptr<Radio>>> get_radios() override;

 private:
  std::shared_ptr<Bus> bus_;
  std::filesystem::path root_;
};

// The access status a refused D-Bus call stands for, or none when the
// error is not a refusal.
std::optional<uint32_t> refusal_of(const std::string& dbus_error);

}  // namespace tarnel::platform::linux_desktop
