#pragma once
// Windows.Devices.Radios.Radio: the radios of the machine and their switch.
// The asynchronous operations are awaited inside the calls, on the calling
// (blocking) thread. Radio objects stay valid while held.
#include <cstdint>
#include <memory>
#include <vector>

#include "common/result.h"

namespace tarnel::platform {

// RadioKind
inline constexpr uint32_t RadioKind_WiFi = 1;
inline constexpr uint32_t RadioKind_MobileBroadband = 2;
inline constexpr uint32_t RadioKind_Bluetooth = 3;
// RadioState
inline constexpr uint32_t RadioState_On = 1;
inline constexpr uint32_t RadioState_Off = 2;
// RadioAccessStatus
inline constexpr uint32_t RadioAccessStatus_Unspecified = 0;
inline constexpr uint32_t RadioAccessStatus_Allowed = 1;
inline constexpr uint32_t RadioAccessStatus_DeniedByUser = 2;
inline constexpr uint32_t RadioAccessStatus_DeniedBySystem = 3;

class Radio {
 public:
  virtual ~Radio() = default;
  // The Kind and State properties; a Windows error text when a read fails.
  virtual Result<uint32_t> kind() = 0;
  virtual Result<uint32_t> state() = 0;
  // SetStateAsync, awaited: the access status it completed with, or the
  // Windows error text when it could not start or finish.
  virtual Result<uint32_t> set_state(uint32_t state) = 0;
};

class Radios {
 public:
  virtual ~Radios() = default;
  // RequestAccessAsync, awaited: the access status.
  virtual Result<uint32_t> request_access() = 0;
  // GetRadiosAsync, awaited: the radios in the system's order.
  virtual Result<std::vector<std::shared_ptr<Radio>>> get_radios() = 0;
};

}  // namespace tarnel::platform
