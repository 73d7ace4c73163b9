#pragma once
// A Bluetooth headset's battery level. Windows reads a device property
// through a hidden PowerShell script; Linux reads BlueZ's Battery1.
#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"

namespace tarnel::platform {

class HeadsetBattery {
 public:
  virtual ~HeadsetBattery() = default;
  // The level 0..100 of the device with this address (12 hexadecimal
  // digits, or empty) or, failing that, whose name starts with `name`.
  // None when there is nothing to read (quietly); an error text, for the
  // log, when something answered that could not be read.
  virtual Result<std::optional<uint32_t>> level(const std::string& name, const std::string& address) = 0;
};

}  // namespace tarnel::platform
