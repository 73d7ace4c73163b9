/*
 * Reads facts out of an image without writing anything: its width and height, or its pixels fitted
 * to a given side. The size query uses the libvips C interface and gives no reason on failure; the
 * pixel query returns error text.
 */
#include "files/codecs/image_reads.h"

#include <vips/vips.h>

#include "common/regular_file.h"
#include "files/image/image_codec.h"
#include "files/image/image_ops.h"

namespace tarnel::files::codecs {

namespace fs = std::filesystem;

std::optional<std::pair<int, int>> image_size(const fs::path& path) {
  ensure_vips();
  auto file = open_regular_file(path);
  if (!file) return std::nullopt;
  VipsSource* source = vips_source_new_from_descriptor(file->fd());
  if (source == nullptr) {
    // libvips collects its messages in a shared buffer; clearing it keeps this one out of a later,
    // unrelated error.
    vips_error_clear();
    return std::nullopt;
  }
  VipsImage* image = vips_image_new_from_source(source, "", "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  // The image holds its own reference to the source, so this one can be released at once, also
  // when loading failed.
  g_object_unref(source);
  if (image == nullptr) {
    vips_error_clear();
    return std::nullopt;
  }
  std::pair<int, int> size{vips_image_get_width(image), vips_image_get_height(image)};
  g_object_unref(image);
  return size;
}

Result<Raster8> rgba_pixels(const fs::path& path, uint32_t longest_side) {
  auto image = open_image(path, Access::Random);
  if (!image) return fail("Gagal membuka gambar: " + image.error());
  try {
    auto pixels = to_raster(to_rgba8(fit_lanczos3(*image, longest_side)));
    if (!pixels) return fail("Gagal menyiapkan gambar: " + pixels.error());
    return std::move(*pixels);
  } catch (const vips::VError& e) {
    return fail("Gagal menyiapkan gambar: " + take_vips_error(e));
  }
}

}  // namespace tarnel::files::codecs
