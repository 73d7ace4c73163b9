/*
 * Prints the float in its shortest round-trip form and parses those digits as a double; non-finite
 * values skip the text.
 */
#include "common/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

namespace tarnel {

double shortest_f32(float value) {
  if (!std::isfinite(value)) return double(value);
  char text[64];
  // The last byte is kept free for the terminator strtod needs.
  auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
  *end = '\0';
  return std::strtod(text, nullptr);
}

}  // namespace tarnel
