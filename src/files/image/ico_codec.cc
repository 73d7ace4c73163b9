/*
 * Picks one image out of an icon file, and wraps a PNG as a one-image icon. Reading ranks the
 * directory entries, then checks that the winner's data lies inside the file. PNG data is handed
 * back undecoded, anything else goes to the bitmap decoder.
 */
#include "files/image/ico_codec.h"

#include "files/image/bmp_codec.h"
#include "files/image/little_endian.h"

namespace tarnel::files {

namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

}  // namespace

Result<std::variant<IconPng, Raster8>> decode_ico(std::string_view file, size_t max_bytes) {
  if (file.size() < 6 || u16_at(file, 0) != 0 || u16_at(file, 2) != 1) return fail("Not an ICO file");
  const uint32_t count = u16_at(file, 4);
  if (count == 0) return fail("ICO file holds no images");
  if (file.size() < 6 + 16 * size_t{count}) return fail("ICO directory is truncated");
  size_t best = 0;
  uint64_t best_rank = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * size_t{i};
    // A side of 0 stands for 256, which a byte cannot hold.
    const uint32_t w = static_cast<uint8_t>(file[e]) == 0 ? 256 : static_cast<uint8_t>(file[e]);
    const uint32_t h = static_cast<uint8_t>(file[e + 1]) == 0 ? 256 : static_cast<uint8_t>(file[e + 1]);
    // Area fills the high bits, so depth only breaks ties: 32x32 at 32 bits ranks 1024 * 65536 +
    // 32.
    const uint64_t rank = (uint64_t{w} * h) << 16 | u16_at(file, e + 6);
    if (i == 0 || rank > best_rank) best = e, best_rank = rank;
  }
  const uint32_t size = u32_at(file, best + 8);
  const uint32_t offset = u32_at(file, best + 12);
  // Subtracting after the offset check avoids a sum that could wrap.
  if (offset > file.size() || size > file.size() - offset) return fail("ICO image data is out of the file");
  const std::string_view data = file.substr(offset, size);
  // This is a view into `file`, which must outlive it.
  if (data.starts_with(kPngSignature)) return IconPng{data};
  auto dib = decode_icon_dib(data, max_bytes);
  if (!dib) return std::unexpected(dib.error());
  return std::move(*dib);
}

std::string encode_ico(std::string_view png, uint32_t width, uint32_t height) {
  std::string out;
  out.reserve(22 + png.size());
  put16(out, 0);
  put16(out, 1);  // icon
  put16(out, 1);  // one image
  out += static_cast<char>(width >= 256 ? 0 : width);
  out += static_cast<char>(height >= 256 ? 0 : height);
  out += '\0';  // no palette
  out += '\0';
  put16(out, 1);   // planes
  put16(out, 32);  // bits per pixel
  put32(out, static_cast<uint32_t>(png.size()));
  // The data follows the 6-byte header and 16-byte entry.
  put32(out, 22);
  out += png;
  return out;
}

}  // namespace tarnel::files
