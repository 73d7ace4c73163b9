#pragma once
// Deep JSON equality that tells integers from fractions: 1 and 1.0 differ,
// as do a non-negative and a negative integer kind. Objects compare by key
// set and values, in any order; arrays element by element.
#include <nlohmann/json.hpp>

namespace tarnel {

bool json_equal(const nlohmann::json& a, const nlohmann::json& b);

}  // namespace tarnel
