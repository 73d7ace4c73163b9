#pragma once
// The application icon: drawn by us, kept the way an icon resource keeps it
// (bottom-up BGRA colour rows plus a 1-bit AND mask), and turned into the
// RGBA default window icon.
#include <cstdint>
#include <optional>
#include <vector>

#include "shell/shell.h"

namespace tarnel {

struct IconResource {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bgra;  // bottom-up rows, 4 bytes a pixel
  std::vector<uint8_t> mask;  // bottom-up rows, 1 bit a pixel, rows padded to 32 bits; 1 = transparent
  bool monochrome = false;
};

// The icon at a size (the large-icon size; 32 when none is given).
IconResource app_icon_resource(uint32_t size);

// Top-down RGBA rows. A colour image without any alpha takes its alpha from
// the mask: opaque where the mask is 0. None for a monochrome or broken icon.
std::optional<shell::Image> icon_to_rgba(const IconResource& icon);

std::optional<shell::Image> load_default_window_icon();

}  // namespace tarnel
