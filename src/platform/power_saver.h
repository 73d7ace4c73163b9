#pragma once
// The power-saving switch behind the battery saver. Windows raises the
// active scheme's battery-saver threshold to 100 with powercfg; Linux picks
// power-profiles-daemon's "power-saver" profile. A setting is text: the
// threshold in decimal, or the profile's name. It is what gets remembered
// (in memory and in a file) and put back later.
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tarnel::platform {

class PowerSaver {
 public:
  virtual ~PowerSaver() = default;
  // The setting in force now; an error when it cannot be read.
  virtual Result<std::string> current() = 0;
  // True when `setting` already saves power, so there is nothing to put
  // back later.
  virtual bool is_saving(std::string_view setting) = 0;
  // Switches saving on.
  virtual Status turn_on() = 0;
  // Puts a remembered setting back.
  virtual Status restore(const std::string& setting) = 0;
  // A remembered setting read back from its file: the setting, or none when
  // the text is not a valid one.
  virtual std::optional<std::string> parse_saved(std::string_view text) = 0;
};

}  // namespace tarnel::platform
