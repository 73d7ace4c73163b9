#pragma once
// Makes the plain or gently graded background of a picture transparent and
// keeps the subject with soft, colour-cleaned edges. No model: the
// background colour is read from a band along the border, the background
// grows inward from there by colour distance in CIE L*a*b*, small specks go,
// and a soft alpha is computed on a thin ring around the subject's outline.
#include <array>
#include <cstdint>
#include <variant>
#include <vector>

#include "files/image/raster.h"

namespace tarnel::files {

// More pixels than this answer TooBig: the per-pixel work arrays cost about
// 20 bytes a pixel on top of the image.
constexpr uint64_t kMaxBackgroundPixels = 36'000'000;

enum class BackgroundFailure { TooBig, NoBackground };

using LabTriple = std::array<float, 3>;
using LinearTable = std::array<float, 256>;

// sRGB byte to linear light.
LinearTable make_linear_table();
LabTriple linear_rgb_to_lab(uint8_t r, uint8_t g, uint8_t b, const LinearTable& table);
// The value at index k/2 of one channel sorted ascending (the upper middle
// for an even count). `values` must not be empty.
float median_lab_channel(const std::vector<LabTriple>& values, int channel);

// `image` is 8-bit RGBA (anything else answers NoBackground); on success its colours of some edge pixels and all
// its alpha values are changed in place.
std::variant<std::monostate, BackgroundFailure> remove_background(Raster8& image);

}  // namespace tarnel::files
