#pragma once
// Finding a program of the desktop on a search path ($PATH on a machine).
#include <optional>
#include <string>

namespace tarnel::platform::linux_desktop {

// The first executable regular file `name` in the path's folders, in order;
// relative folders (the working folder's meaning) are never looked in.
std::optional<std::string> find_program(const std::string& search_path, const std::string& name);

}  // namespace tarnel::platform::linux_desktop
