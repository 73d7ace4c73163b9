/*
 * Works out target sizes and resamples, turns or averages libvips images. The size rule is
 * fit_inside; shrink_half and fit_lanczos3 turn its result back into one scale per axis for a lazy
 * resize. By contrast, area_average pulls the whole source into memory and returns finished
 * pixels, with spans giving the weights along each axis.
 */
#include "files/image/image_ops.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glib.h>

namespace tarnel::files {

using vips::VImage;

// The image's sides must not be zero, as they are divisors. The scale may exceed 1, so a larger
// box enlarges. For 200 x 3 in 100 x 1, s = min(0.5, 0.333), which gives 66.67 and 1, so 67 x 1.
PixelSize fit_inside(PixelSize image, PixelSize box) {
  const double s = std::min(static_cast<double>(box.width) / image.width,
                            static_cast<double>(box.height) / image.height);
  auto side = [&](uint32_t v) { return static_cast<uint32_t>(std::max(1.0, std::round(v * s))); };
  return {side(image.width), side(image.height)};
}

VImage shrink_half(const VImage& image) {
  const PixelSize size{static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height())};
  const PixelSize box{std::max<uint32_t>(1, size.width / 2), std::max<uint32_t>(1, size.height / 2)};
  // Halving makes any side above 1 smaller, so the two are equal only for 1x1.
  if (box == size) return image;
  // The box is a limit, not the result: 3 x 100 has the box 1 x 50, but s = 1/3 gives 1 x 33.
  const PixelSize target = fit_inside(size, box);
  // No box pre-shrink ("gap" 0): the whole reduction is the Lanczos filter.
  return image.resize(static_cast<double>(target.width) / size.width,
                      VImage::option()
                          ->set("vscale", static_cast<double>(target.height) / size.height)
                          ->set("kernel", VIPS_KERNEL_LANCZOS3)
                          ->set("gap", 0.0));
}

// The first row of the result is the source's first column read from the bottom, so the source
// must allow reads in any order.
VImage rotate_clockwise(const VImage& image) { return image.rot(VIPS_ANGLE_D90); }

vips::VImage fit_lanczos3(const vips::VImage& image, uint32_t side) {
  const uint32_t w = image.width(), h = image.height();
  // Must come before fit_inside, which would enlarge a small image to fill the box.
  if (w <= side && h <= side) return image;
  // Rounding makes the two scales differ slightly: 300 x 200 with side 100 becomes 100 x 67, so
  // 0.333 across and 0.335 down.
  const PixelSize fitted = fit_inside({w, h}, {side, side});
  return image.resize(double(fitted.width) / w, vips::VImage::option()
                                                    ->set("vscale", double(fitted.height) / h)
                                                    ->set("kernel", VIPS_KERNEL_LANCZOS3));
}

namespace {

// Weights of the target cells that one source index [i, i+1) overlaps, in
// target units: cell j covers [j·scale, (j+1)·scale) with scale = src/dst.
struct Span {
  uint32_t first = 0;
  double w_first = 0;  // share of the source unit in cell `first`
  double w_second = 0; // share in cell first + 1 (0 when none)
};

// Needs 0 < dst <= src: a cell is then at least one source unit long, and a unit touches two cells
// at most. For 3 to 2 the cells are 1.5 long: unit 0 lies in cell 0, unit 1 gives 0.5 to each,
// unit 2 lies in cell 1.
std::vector<Span> spans(uint32_t src, uint32_t dst) {
  std::vector<Span> out(src);
  const double scale = static_cast<double>(src) / dst;
  for (uint32_t i = 0; i < src; ++i) {
    const uint32_t j = std::min<uint32_t>(dst - 1, static_cast<uint32_t>(i / scale));
    const double cell_end = (j + 1) * scale;
    // The last cell takes its units whole, so a rounding error in cell_end can never give a share
    // to a cell past the end.
    if (i + 1 <= cell_end || j + 1 >= dst) {
      out[i] = {j, 1.0, 0.0};
    } else {
      out[i] = {j, cell_end - i, i + 1 - cell_end};
    }
  }
  return out;
}

// T must be the image's own sample type, since the raw buffer is read as T. Each source row is
// first spread across the target columns in `row`, then added to one or two target rows of `acc`.
template <typename T>
VImage average_as(const VImage& image, PixelSize target) {
  const uint32_t w = image.width(), h = image.height(), bands = image.bands();
  size_t size = 0;
  auto* data = static_cast<const T*>(image.write_to_memory(&size));
  const std::vector<Span> xs = spans(w, target.width), ys = spans(h, target.height);
  const double cell_area = (static_cast<double>(w) / target.width) * (static_cast<double>(h) / target.height);
  std::vector<double> row(size_t{target.width} * bands);
  std::vector<double> acc(size_t{target.width} * bands * target.height, 0.0);
  for (uint32_t y = 0; y < h; ++y) {
    std::fill(row.begin(), row.end(), 0.0);
    const T* src = data + size_t{y} * w * bands;
    for (uint32_t x = 0; x < w; ++x) {
      const Span& s = xs[x];
      for (uint32_t b = 0; b < bands; ++b) {
        const double v = src[size_t{x} * bands + b];
        row[size_t{s.first} * bands + b] += v * s.w_first;
        // In the last column first + 1 would lie outside this row; its second share is 0, so it is
        // skipped.
        if (s.w_second > 0) row[size_t{s.first + 1} * bands + b] += v * s.w_second;
      }
    }
    const Span& s = ys[y];
    double* out = acc.data() + size_t{s.first} * target.width * bands;
    for (size_t k = 0; k < row.size(); ++k) out[k] += row[k] * s.w_first;
    if (s.w_second > 0)
      for (size_t k = 0; k < row.size(); ++k) out[row.size() + k] += row[k] * s.w_second;
  }
  g_free(const_cast<T*>(data));
  std::vector<T> result(acc.size());
  for (size_t k = 0; k < acc.size(); ++k) {
    // The weights in a cell add up to cell_area, so a uniform image keeps its value.
    const double v = acc[k] / cell_area;
    if constexpr (std::is_floating_point_v<T>) {
      result[k] = static_cast<T>(v);
    } else {
      result[k] = static_cast<T>(std::clamp(std::round(v), 0.0, static_cast<double>(std::numeric_limits<T>::max())));
    }
  }
  VipsImage* out = vips_image_new_from_memory_copy(result.data(), result.size() * sizeof(T),
                                                   static_cast<int>(target.width), static_cast<int>(target.height),
                                                   static_cast<int>(bands), image.format());
  if (out == nullptr) throw vips::VError();
  return VImage(out).copy(VImage::option()->set("interpretation", image.interpretation()));
}

}  // namespace

// Formats other than 8-bit and 16-bit unsigned are averaged, and returned, as float.
VImage area_average(const VImage& image, PixelSize target) {
  switch (image.format()) {
    case VIPS_FORMAT_UCHAR:
      return average_as<uint8_t>(image, target);
    case VIPS_FORMAT_USHORT:
      return average_as<uint16_t>(image, target);
    default:
      return average_as<float>(image.cast(VIPS_FORMAT_FLOAT), target);
  }
}

}  // namespace tarnel::files
