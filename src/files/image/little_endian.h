#pragma once
// Little-endian fields of the BMP and ICO formats, read from and appended to
// byte strings. Readers assume the caller checked the length.
#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::files {

inline uint32_t u16_at(std::string_view s, size_t at) {
  return static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8;
}
inline uint32_t u32_at(std::string_view s, size_t at) { return u16_at(s, at) | u16_at(s, at + 2) << 16; }

inline void put16(std::string& out, uint32_t v) {
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, v & 0xffff);
  put16(out, v >> 16);
}

}  // namespace tarnel::files
