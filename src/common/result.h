#pragma once
// Errors are values: a result is a value or an error text.
#include <expected>
#include <string>

namespace tarnel {

template <typename T>
using Result = std::expected<T, std::string>;

using Status = std::expected<void, std::string>;

inline std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }

inline Status ok() { return {}; }

}  // namespace tarnel
