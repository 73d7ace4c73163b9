#pragma once
// The script text of a powershell.exe run given as -EncodedCommand (Base64 of
// UTF-16LE), so the simulated Windows can know a script by its fixed text.
#include <optional>
#include <string>

#include "common/process_runner.h"

namespace tarnel::platform::sim {

// None for another program or a run without a readable encoded script.
std::optional<std::string> encoded_powershell_script(const ProcessCommand& command);

}  // namespace tarnel::platform::sim
