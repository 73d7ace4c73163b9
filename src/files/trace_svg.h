#pragma once
// img_svg: an image traced to a vector drawing. Our own colour layering
// splits the picture into stacked colour layers (each layer covers its own
// pixels and those of every layer above it, so no gaps open between them);
// potrace draws each layer's outline, and the layers are merged into one SVG.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "files/convert.h"
#include "files/image/raster.h"

namespace tarnel::files {

struct ColourLayer {
  std::array<uint8_t, 3> rgb;
  // One byte a pixel: 1 where the layer (stacked) covers it.
  std::vector<uint8_t> mask;
};

// Colours quantised to steps of 16 per channel, pixels more transparent
// than half left out, colours of fewer than 16 pixels (a 4 x 4 speck)
// dropped and at most `max_layers` of the commonest kept (the rest join the
// nearest kept colour), each painted in the mean of its own pixels. Layers go from the commonest (drawn first, at the
// bottom) to the rarest; each mask also covers every later layer's pixels.
std::vector<ColourLayer> colour_layers(const Raster8& rgba, size_t max_layers = 24);

// The traced drawing, or the error text.
Result<std::filesystem::path> trace_to_svg(ConvertContext& ctx, const std::filesystem::path& path,
                                           const ConvertParts& parts);

}  // namespace tarnel::files
