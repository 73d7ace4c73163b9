/*
 * Recovers the readable script from a PowerShell command line. The program is recognised by its
 * file name, ignoring case and folder, and the argument after -EncodedCommand is decoded from
 * Base64, joined into little-endian UTF-16 units and converted to UTF-8.
 */
#include "platform/sim/encoded_script.h"

#include <algorithm>

#include "common/base64.h"
#include "common/utf16.h"

namespace tarnel::platform::sim {

std::optional<std::string> encoded_powershell_script(const ProcessCommand& command) {
  // With no separator, npos + 1 wraps to 0 and the whole name is kept.
  std::string name = command.program.substr(command.program.find_last_of("/\\") + 1);
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (name != "powershell.exe" && name != "powershell") return std::nullopt;
  auto it = std::find(command.args.begin(), command.args.end(), "-EncodedCommand");
  if (it == command.args.end() || ++it == command.args.end()) return std::nullopt;
  auto bytes = base64_decode(*it);
  // The loop below reads bytes in pairs, so an odd count is refused here.
  if (!bytes || bytes->size() % 2 != 0) return std::nullopt;
  std::u16string units;
  for (size_t i = 0; i < bytes->size(); i += 2)
    units.push_back(char16_t(uint8_t((*bytes)[i]) | (uint8_t((*bytes)[i + 1]) << 8)));
  return utf16_to_utf8(units);
}

}  // namespace tarnel::platform::sim
