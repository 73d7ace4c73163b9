/*
 * Scales an image down to icon size, encodes it as ICO in memory and only then claims a file name,
 * so a failed decode or encode leaves no file behind.
 */
#include "files/codecs/icon.h"

#include <unistd.h>

#include "files/image/image_codec.h"
#include "files/image/image_ops.h"

namespace tarnel::files::codecs {

namespace fs = std::filesystem;

Result<fs::path> convert_to_icon(const fs::path& path, const ConvertParts& parts) {
  auto image = open_image(path, Access::Sequential);
  if (!image) return fail("Gagal membuka gambar: " + image.error());
  std::string bytes;
  // Damaged pixel data may surface only while the encoder pulls rows, so the exception is reported
  // as a failure to open.
  try {
    auto encoded = encode_image(to_rgba8(fit_lanczos3(*image, 256)), "ico", {});
    if (!encoded) return fail("Gagal menyimpan ICO: " + encoded.error());
    bytes = std::move(*encoded);
  } catch (const vips::VError& e) {
    return fail("Gagal membuka gambar: " + take_vips_error(e));
  }
  return write_converted(parts, "ico", bytes, "Gagal menyimpan ICO: ");
}

}  // namespace tarnel::files::codecs
