/*
 * Makes a reduced preview of an image as a data URL, and cuts a rectangle out of the full image
 * into a new file. Both paths first decode the whole image into memory, so later steps work on
 * pixels that are already known to be readable. The preview carries the full image's size, and the
 * crop rectangle is checked against that same full size, not against the reduced picture.
 * Exceptions from libvips are caught here and returned as error text with the failed step in
 * front.
 */
#include "files/codecs/crop_image.h"

#include <algorithm>
#include <span>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/utf8.h"
#include "files/image/image_codec.h"
#include "files/image/image_ops.h"
#include "files/new_output.h"

namespace tarnel::files::codecs {

namespace fs = std::filesystem;
using vips::VImage;

namespace {

// The highest number in a file name. The candidate index runs one lower, so index 998 gives
// "_crop_999".
constexpr uint64_t kLastCropNumber = 999;

// Decoded whole now, so that a damaged file fails here and not halfway
// through a save.
Result<VImage> open_whole(const fs::path& path) {
  auto image = open_image(path, Access::Random);
  if (!image) return fail("Gagal membuka gambar: " + image.error());
  try {
    // libvips defers decoding until pixels are asked for; copy_memory asks for all of them at
    // once.
    return image->copy_memory();
  } catch (const vips::VError& error) {
    return fail("Gagal membuka gambar: " + take_vips_error(error));
  }
}

// After the alpha is dropped, a single grey band is repeated three times, so 128 becomes (128,
// 128, 128). The joined image is also tagged as sRGB, so that the encoder treats the bands as
// colour.
VImage to_rgb8(const VImage& image) {
  VImage rgb = drop_alpha_8bit(image);
  if (rgb.bands() == 1)
    rgb = VImage::bandjoin({rgb, rgb, rgb}).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  return rgb;
}

// Sets `type` as well as returning the bytes. PNG is taken for images with alpha because JPEG
// cannot store it.
Result<std::string> encode_preview(const VImage& image, std::string& type) {
  if (has_alpha(image)) {
    type = "image/png";
    return encode_image(image, "png", SaveOptions{.png_adaptive_filters = true});
  }
  type = "image/jpeg";
  return encode_image(to_rgb8(image), "jpg", SaveOptions{.jpeg_quality = 75});
}

}  // namespace

Result<CropPreview> crop_preview(const fs::path& path) {
  auto image = open_whole(path);
  if (!image) return std::unexpected(image.error());
  // Taken before any reduction, since the editor needs the full size to place its rectangle.
  const PixelSize size{static_cast<uint32_t>(image->width()), static_cast<uint32_t>(image->height())};
  std::string type;
  Result<std::string> bytes;
  try {
    VImage preview = *image;
    // Images whose longer side is already within the limit are encoded at their own size.
    if (std::max(size.width, size.height) > kCropPreviewSide)
      preview = area_average(*image, fit_inside(size, {kCropPreviewSide, kCropPreviewSide}));
    bytes = encode_preview(preview, type);
  } catch (const vips::VError& error) {
    bytes = fail(take_vips_error(error));
  }
  if (!bytes) return fail("Gagal membuat pratinjau: " + bytes.error());
  const auto* data = reinterpret_cast<const uint8_t*>(bytes->data());
  return CropPreview{fmt::format("data:{};base64,{}", type, base64_encode(std::span(data, bytes->size()))),
                     size.width, size.height};
}

Result<FileToolResult> crop_apply(const fs::path& path, const CropRect& rect) {
  auto image = open_whole(path);
  if (!image) return std::unexpected(image.error());
  const uint32_t w_img = image->width(), h_img = image->height();
  // Must come before the subtractions below: the values are unsigned, and w_img - rect.x would
  // wrap to a huge number if x lay beyond the edge.
  if (rect.x >= w_img || rect.y >= h_img) return fail("Area crop di luar gambar");
  // Trims the rectangle to the image and keeps at least one pixel. With an image 800 wide, x = 700
  // and width = 300 give 100; a width of 0 gives 1.
  const uint32_t w = std::max<uint32_t>(1, std::min(rect.width, w_img - rect.x));
  const uint32_t h = std::max<uint32_t>(1, std::min(rect.height, h_img - rect.y));

  // The name: the source's stem and extension (its case kept) around
  // "_crop", then "_crop_2" up to "_crop_999".
  const std::string name = path.filename().string();
  // Splits at the last dot: "a.b.JPG" gives the stem "a.b" and the extension "JPG", so the first
  // name tried is "a.b_crop.JPG".
  const auto dot = name.rfind('.');
  const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
  std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
  if (!is_utf8(stem)) stem = "gambar";
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  auto candidate = [&](uint64_t n) {
    return folder / (n == 0 ? fmt::format("{}_crop.{}", stem, extension)
                            : fmt::format("{}_crop_{}.{}", stem, n + 1, extension));
  };

  // The lower-case form only selects the encoder; the file name keeps the source's spelling.
  const std::string format = lower_extension(path);
  Result<fs::path> out;
  try {
    VImage cut = image->extract_area(static_cast<int>(rect.x), static_cast<int>(rect.y), static_cast<int>(w),
                                     static_cast<int>(h));
    // These formats hold no alpha here: the channel is dropped, not blended.
    if ((format == "jpg" || format == "jpeg" || format == "bmp") && has_alpha(cut)) cut = to_rgb8(cut);
    out = publish_new_file(folder, candidate, kLastCropNumber - 1,
                           [&](int fd) { return save_image(cut, format, fd, SaveOptions{.jpeg_quality = 75}); });
  } catch (const vips::VError& error) {
    out = fail(take_vips_error(error));
  }
  if (!out) return fail("Gagal menyimpan hasil crop: " + out.error());
  // Reports the trimmed size, which can be smaller than the one asked for.
  return FileToolResult{fmt::format("Disimpan: {} ({}\u00d7{})", file_name_text(*out), w, h), *out};
}

}  // namespace tarnel::files::codecs
