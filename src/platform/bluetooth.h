#pragma once
// Paired Bluetooth devices: Windows.Devices.Bluetooth.BluetoothDevice and
// Windows.Devices.Enumeration.DeviceInformation. Asynchronous operations are
// awaited inside the calls on the calling thread; errors are Windows error
// texts. Device objects stay valid while held.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform {

// BluetoothConnectionStatus
inline constexpr uint32_t BluetoothConnectionStatus_Disconnected = 0;
inline constexpr uint32_t BluetoothConnectionStatus_Connected = 1;
// BluetoothMajorClass
inline constexpr uint32_t BluetoothMajorClass_AudioVideo = 4;
inline constexpr uint32_t BluetoothMajorClass_Peripheral = 5;

// One DeviceInformation of a FindAllAsync result; each property read may
// fail on its own.
struct DeviceInformationEntry {
  Result<std::string> name;
  Result<std::string> id;
};

class BluetoothDevice {
 public:
  virtual ~BluetoothDevice() = default;
  virtual Result<uint32_t> connection_status() = 0;
  // ClassOfDevice.MajorClass.
  virtual Result<uint32_t> major_class() = 0;
  // BluetoothAddress: the 48-bit address in the low bits.
  virtual Result<uint64_t> bluetooth_address() = 0;
  // ConnectionStatusChanged += handler. The handler runs on a thread of the
  // system (never the caller's) and must only do thread-safe work; it stays
  // registered while this object is held.
  virtual Status add_connection_status_changed(std::function<void()> handler) = 0;
};

class Bluetooth {
 public:
  virtual ~Bluetooth() = default;
  // BluetoothDevice::GetDeviceSelectorFromPairingState(paired).
  virtual Result<std::string> device_selector_from_pairing_state(bool paired) = 0;
  // DeviceInformation::FindAllAsync(selector): one entry per index, an
  // error for an entry that could not be fetched.
  virtual Result<std::vector<Result<DeviceInformationEntry>>> find_all(const std::string& selector) = 0;
  // BluetoothDevice::FromIdAsync.
  virtual Result<std::shared_ptr<BluetoothDevice>> from_id(const std::string& id) = 0;
  // DeviceWatcher Added/Removed += handler: a device was paired or removed.
  // Same thread rules as add_connection_status_changed; the handler stays
  // registered for the life of this object. Not every platform offers it:
  // the watcher then finds new devices on its periodic pass.
  virtual Status add_devices_changed(std::function<void()> handler) {
    (void)handler;
    return fail("not offered");
  }
};

}  // namespace tarnel::platform
