#pragma once
// UUID version 4 from system randomness, as 36 lowercase characters.
#include <string>

namespace tarnel {

std::string uuid_v4();

}  // namespace tarnel
