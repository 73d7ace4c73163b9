/*
 * Plain value types for screen geometry and colour; all but the logical pair compare member by
 * member.
 */
#pragma once
// Positions and sizes in logical (DPI-independent) and physical pixels.
#include <cstdint>
#include <string>

namespace tarnel::shell {

struct LogicalPosition { double x = 0, y = 0; };
struct LogicalSize { double width = 0, height = 0; };
struct PhysicalPosition {
  int32_t x = 0, y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
  // Unsigned, unlike positions: cast before adding the two, or -100 + 50u wraps to 4294967246.
  uint32_t width = 0, height = 0;
  bool operator==(const PhysicalSize&) const = default;
};
struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool operator==(const PhysicalRect&) const = default;
};

struct Monitor {
  std::string name;
  // GtkApp multiplies GDK's units by the whole-number scale: 1920 wide at scale 2 gives 3840.
  PhysicalPosition position;
  PhysicalSize size;
  PhysicalRect work_area;
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

enum class Theme { Light, Dark };

}  // namespace tarnel::shell
