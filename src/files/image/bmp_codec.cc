/*
 * Turns Windows bitmaps into 8-bit rasters and back. Both decoders feed one routine, which reads
 * the info header, settles masks and palette, checks sizes against the data and then converts row
 * by row; an icon gets a further pass for its transparency mask. Nothing is allocated for pixels
 * until the decoded size has passed the caller's limit and the stored rows are known to be
 * present. The encoder builds the headers and bottom-up rows in one string.
 */
#include "files/image/bmp_codec.h"

#include <bit>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "files/image/little_endian.h"

namespace tarnel::files {

namespace {

// One channel out of a masked pixel value, scaled to 0..255.
struct MaskChannel {
  uint32_t mask = 0;
  int shift = 0;
  uint32_t max = 0;

  // For the 5-bit red mask 0x7c00, shift is 10 and max is 31, so a stored 31 becomes 255 and 16
  // becomes 16 * 255 / 31 = 131. A zero mask leaves max at 0, which is why get() returns early
  // instead of dividing by it.
  explicit MaskChannel(uint32_t m) : mask(m) {
    if (m == 0) return;
    shift = std::countr_zero(m);
    max = m >> shift;
  }
  uint8_t get(uint32_t v) const {
    if (mask == 0) return 0;
    return static_cast<uint8_t>(((v & mask) >> shift) * 255u / max);
  }
};

struct DibLayout {
  // The sides are 64-bit so that negating the lowest 32-bit height cannot overflow.
  int64_t width = 0;
  int64_t height = 0;  // rows of the image (an icon's mask excluded)
  bool top_down = false;
  uint32_t bits = 0;
  uint32_t masks[4] = {0, 0, 0, 0};  // r, g, b, a
  bool has_masks = false;
  std::vector<uint8_t> palette;  // b, g, r per entry
};

// `dib` starts at the info header; `pixels_at` is the offset of the pixel
// rows within it (0: right after the header and palette).
Result<Raster8> decode_dib(std::string_view dib, size_t pixels_at, bool icon, size_t max_bytes) {
  if (dib.size() < 12) return fail("BMP header is truncated");
  const uint32_t header = u32_at(dib, 0);
  DibLayout d;
  uint32_t compression = 0, colours_used = 0;
  if (header == 12) {
    // The 12-byte header has unsigned 16-bit sides and no compression or colour count, so both
    // stay 0.
    d.width = u16_at(dib, 4);
    d.height = u16_at(dib, 6);
    d.bits = u16_at(dib, 10);
  } else if (header >= 40 && header <= 124 && dib.size() >= header) {
    d.width = static_cast<int32_t>(u32_at(dib, 4));
    d.height = static_cast<int32_t>(u32_at(dib, 8));
    d.bits = u16_at(dib, 14);
    compression = u32_at(dib, 16);
    colours_used = u32_at(dib, 32);
  } else {
    return fail(fmt::format("BMP info header of {} bytes is not supported", header));
  }
  // A negative height marks rows stored from the top down; from here on the height is positive.
  if (d.height < 0) {
    d.top_down = true;
    d.height = -d.height;
  }
  // The stored height counts the mask rows too: 64 means a 32-row icon.
  if (icon) d.height /= 2;
  if (d.width <= 0 || d.height <= 0) return fail("BMP has no pixels");
  size_t palette_at = header;
  if (compression == 3 || compression == 6) {
    // Masks follow a 40-byte header; longer headers hold them inside.
    const int count = compression == 6 ? 4 : 3;
    if (dib.size() < size_t{40} + 4 * count) return fail("BMP header is truncated");
    for (int c = 0; c < count; ++c) d.masks[c] = u32_at(dib, 40 + 4 * c);
    // Compression 3 reads three masks, but a header of 56 bytes or more has room for an alpha mask
    // at offset 52.
    if (header >= 56) d.masks[3] = u32_at(dib, 52);
    // Masks behind a 40-byte header push the palette and pixels back by 12 or 16 bytes.
    if (header == 40) palette_at += 4 * count;
    d.has_masks = true;
  } else if (compression != 0) {
    return fail(fmt::format("BMP compression {} is not supported", compression));
  } else if (d.bits == 16) {
    // Without masks, 16-bit pixels are read as five bits each of red, green and blue, with the top
    // bit ignored.
    d.masks[0] = 0x7c00, d.masks[1] = 0x03e0, d.masks[2] = 0x001f;
    d.has_masks = true;
  } else if (d.bits == 32 && icon) {
    // In an icon the fourth byte is read as alpha; in a plain bitmap without masks it is ignored.
    d.masks[0] = 0xff0000, d.masks[1] = 0xff00, d.masks[2] = 0xff, d.masks[3] = 0xff000000;
    d.has_masks = true;
  }
  if (d.bits != 1 && d.bits != 4 && d.bits != 8 && d.bits != 16 && d.bits != 24 && d.bits != 32)
    return fail(fmt::format("BMP with {} bits per pixel is not supported", d.bits));
  if (d.has_masks && d.bits != 16 && d.bits != 32) return fail("BMP bit fields need 16 or 32 bits per pixel");
  const bool alpha = icon || (d.has_masks && d.masks[3] != 0);
  const int channels = alpha ? 4 : 3;
  // Both sides come from 32-bit fields, so even with four channels the product fits in 64 bits.
  const uint64_t out_bytes = static_cast<uint64_t>(d.width) * d.height * channels;
  if (out_bytes > max_bytes) return fail(fmt::format("Image of {}x{} pixels is too large", d.width, d.height));

  if (d.bits <= 8) {
    // A colour count of 0 stands for the full palette: 16 entries at 4 bits, 256 at 8.
    const uint32_t entries = colours_used != 0 ? colours_used : 1u << d.bits;
    const size_t entry_size = header == 12 ? 3 : 4;
    if (entries > 256 || dib.size() < palette_at + entries * entry_size) return fail("BMP palette is truncated");
    for (uint32_t e = 0; e < entries; ++e)
      for (int c = 0; c < 3; ++c) d.palette.push_back(static_cast<uint8_t>(dib[palette_at + e * entry_size + c]));
    palette_at += entries * entry_size;
  }
  if (pixels_at == 0) pixels_at = palette_at;
  // Rows are padded to four bytes: 5 pixels of 24 bits give (120 + 31) / 32 * 4 = 16 bytes, 15 of
  // them used.
  const uint64_t stride = (static_cast<uint64_t>(d.width) * d.bits + 31) / 32 * 4;
  const uint64_t mask_stride = (static_cast<uint64_t>(d.width) + 31) / 32 * 4;
  uint64_t need = pixels_at + stride * d.height;
  if (need > dib.size()) return fail("BMP pixel data is truncated");
  // An icon's AND mask is optional in practice for 32-bit entries.
  const bool and_mask = icon && need + mask_stride * d.height <= dib.size();

  Raster8 out{static_cast<uint32_t>(d.width), static_cast<uint32_t>(d.height), channels, {}};
  out.pixels.resize(out_bytes);
  const MaskChannel r(d.masks[0]), g(d.masks[1]), b(d.masks[2]), a(d.masks[3]);
  bool any_alpha = false;
  for (int64_t row = 0; row < d.height; ++row) {
    // Bottom-up files store the last image row first: with three rows, stored row 0 lands in
    // output row 2.
    const int64_t y = d.top_down ? row : d.height - 1 - row;
    const auto* src = reinterpret_cast<const uint8_t*>(dib.data() + pixels_at + row * stride);
    uint8_t* dst = out.pixels.data() + static_cast<size_t>(y) * d.width * channels;
    for (int64_t x = 0; x < d.width; ++x, dst += channels) {
      uint8_t rgba[4] = {0, 0, 0, 255};
      if (d.bits <= 8) {
        const uint64_t bit = x * d.bits;
        // The leftmost pixel sits in the highest bits. At 4 bits, x = 3 starts at bit 12, so byte
        // 1 is shifted by 8 - 4 - 4 = 0 and its low half is the index.
        const uint32_t index = (src[bit / 8] >> (8 - d.bits - bit % 8)) & ((1u << d.bits) - 1);
        // An index past a shortened palette leaves the pixel opaque black instead of reading
        // outside the table.
        if (3 * index + 2 < d.palette.size()) {
          rgba[0] = d.palette[3 * index + 2], rgba[1] = d.palette[3 * index + 1], rgba[2] = d.palette[3 * index];
        }
      } else if (d.bits == 24) {
        rgba[0] = src[3 * x + 2], rgba[1] = src[3 * x + 1], rgba[2] = src[3 * x];
      } else if (d.has_masks) {
        const uint32_t v = d.bits == 16 ? src[2 * x] | src[2 * x + 1] << 8
                                        : src[4 * x] | src[4 * x + 1] << 8 | src[4 * x + 2] << 16 |
                                              static_cast<uint32_t>(src[4 * x + 3]) << 24;
        rgba[0] = r.get(v), rgba[1] = g.get(v), rgba[2] = b.get(v);
        if (d.masks[3] != 0) rgba[3] = a.get(v);
      } else {  // 32-bit without masks: BGRX
        rgba[0] = src[4 * x + 2], rgba[1] = src[4 * x + 1], rgba[2] = src[4 * x];
      }
      any_alpha = any_alpha || rgba[3] != 0;
      std::memcpy(dst, rgba, channels);
    }
  }
  if (icon) {
    // Icons without real alpha in their colour data take it from the mask.
    const bool use_mask = and_mask && (d.bits != 32 || !any_alpha);
    for (int64_t row = 0; row < d.height && use_mask; ++row) {
      const int64_t y = d.top_down ? row : d.height - 1 - row;
      const auto* mask = reinterpret_cast<const uint8_t*>(dib.data() + need + row * mask_stride);
      for (int64_t x = 0; x < d.width; ++x) {
        // A set bit means transparent. For x = 10 that is bit 5 of byte 1.
        const bool transparent = (mask[x / 8] >> (7 - x % 8)) & 1;
        out.pixels[(static_cast<size_t>(y) * d.width + x) * 4 + 3] = transparent ? 0 : 255;
      }
    }
  }
  return out;
}

}  // namespace

Result<Raster8> decode_bmp(std::string_view file, size_t max_bytes) {
  if (file.size() < 14 + 12 || file.substr(0, 2) != "BM") return fail("Not a BMP file");
  const uint32_t pixels_at = u32_at(file, 10);
  if (pixels_at < 14 || pixels_at > file.size()) return fail("BMP pixel offset is out of the file");
  // The file's offset counts from the file header, which is cut off here: 54 becomes 40.
  return decode_dib(file.substr(14), pixels_at - 14, false, max_bytes);
}

Result<Raster8> decode_icon_dib(std::string_view dib, size_t max_bytes) {
  return decode_dib(dib, 0, true, max_bytes);
}

std::string encode_bmp(const Raster8& image) {
  const bool alpha = image.channels == 2 || image.channels == 4;
  const uint32_t bytes_per_pixel = alpha ? 4 : 3;
  const uint32_t stride = (image.width * bytes_per_pixel + 3) / 4 * 4;
  const uint32_t header = alpha ? 108 : 40;
  const uint32_t data_size = stride * image.height;
  std::string out;
  out.reserve(14 + header + data_size);
  out += "BM";
  put32(out, 14 + header + data_size);
  put32(out, 0);
  put32(out, 14 + header);
  put32(out, header);
  put32(out, image.width);
  put32(out, image.height);  // bottom-up rows
  put16(out, 1);
  put16(out, bytes_per_pixel * 8);
  put32(out, alpha ? 3 : 0);  // BI_BITFIELDS carries the alpha mask
  put32(out, data_size);
  put32(out, 3780);  // 96 pixels per inch
  put32(out, 3780);
  put32(out, 0);
  put32(out, 0);
  if (alpha) {
    put32(out, 0x00ff0000);
    put32(out, 0x0000ff00);
    put32(out, 0x000000ff);
    put32(out, 0xff000000);
    put32(out, 0x73524742);  // "sRGB"
    // The fields so far fill 60 bytes of the header; these 48 complete the 108 announced above.
    out.append(36 + 12, '\0');  // end points and gamma, unused for sRGB
  }
  const int ch = image.channels;
  // Reused for each row; the padding bytes are never written and stay zero.
  std::string row(stride, '\0');
  for (uint32_t y = image.height; y-- > 0;) {
    const uint8_t* src = image.pixels.data() + static_cast<size_t>(y) * image.width * ch;
    for (uint32_t x = 0; x < image.width; ++x, src += ch) {
      // Grey images repeat their one sample in all three colours.
      const uint8_t r = src[0], g = ch >= 3 ? src[1] : src[0], b = ch >= 3 ? src[2] : src[0];
      char* dst = row.data() + x * bytes_per_pixel;
      dst[0] = static_cast<char>(b), dst[1] = static_cast<char>(g), dst[2] = static_cast<char>(r);
      if (alpha) dst[3] = static_cast<char>(src[ch - 1]);
    }
    out += row;
  }
  return out;
}

}  // namespace tarnel::files
