#pragma once
// Bluetooth devices through BlueZ (org.bluez on the system bus): the devices
// from its object manager, each device's Connected, Class, Address and
// battery (Battery1), and its signals: PropertiesChanged of a device's
// Connected, InterfacesAdded/InterfacesRemoved of devices. Calls have a time
// limit; subscriptions name org.bluez, so a restarted BlueZ keeps reaching
// them; while BlueZ is gone the listing fails with the call's error.
#include <memory>
#include <optional>
#include <string>
#include <mutex>
#include <vector>

#include "platform/bluetooth.h"
#include "platform/headset_battery.h"
#include "platform/linux/buses/dbus.h"

namespace tarnel::platform::linux_desktop {

inline constexpr int kBluezTimeoutMs = 3000;

// "AA:BB:CC:DD:EE:FF" -> its 48-bit value; none when malformed.
std::optional<uint64_t> parse_bluez_address(const std::string& text);

// Device ids are BlueZ object paths. A device's values are read once, when
// it is created from its id (the listing makes fresh ones each time).
class BluezBluetooth : public Bluetooth {
 public:
  explicit BluezBluetooth(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
  ~BluezBluetooth() override;
  Result<std::string> device_selector_from_pairing_state(bool paired) override;
  Result<std::vector<Result<DeviceInformationEntry>>> find_all(const std::string& selector) override;
  Result<std::shared_ptr<BluetoothDevice>> from_id(const std::string& id) override;
  Status add_devices_changed(std::function<void()> handler) override;

 private:
  std::shared_ptr<Bus> bus_;
  std::mutex mutex_;
  std::vector<unsigned> subscriptions_;  // guarded by mutex_
};

// Battery1's Percentage of the device with the address, else the first
// whose name starts with `name`; none when neither has one.
class BluezHeadsetBattery : public HeadsetBattery {
 public:
  explicit BluezHeadsetBattery(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
  Result<std::optional<uint32_t>> level(const std::string& name, const std::string& address) override;

 private:
  std::shared_ptr<Bus> bus_;
};

}  // namespace tarnel::platform::linux_desktop
