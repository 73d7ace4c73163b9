#include "platform/linux/pictures/picture_check.h"

#include <malloc.h>

#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

using namespace std::string_view_literals;

// A first frame of this many pixels or more took megabytes in passing
// (rows, a canvas, coefficients); below it, what is freed is reused soon.
constexpr uint64_t kTrimAfterPixels = 1000u * 1000u;
constexpr size_t kTrimAfterRefusedBytes = 1u << 20;

bool starts(std::span<const uint8_t> b, size_t at, std::string_view magic) {
  return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

// The format the first bytes name, and only its decoder.
Result<DecodedFrame> decode(std::span<const uint8_t> bytes) {
  DecodeBounds bounds;
  if (starts(bytes, 0, "\x89PNG\r\n\x1a\n"sv)) return decode_png(bytes, bounds);
  if (starts(bytes, 0, "\xFF\xD8\xFF"sv)) return decode_jpeg(bytes, bounds);
  if (starts(bytes, 0, "RIFF"sv) && starts(bytes, 8, "WEBP"sv)) return decode_webp(bytes, bounds);
  if (starts(bytes, 0, "GIF87a"sv) || starts(bytes, 0, "GIF89a"sv)) return decode_gif(bytes, bounds);
  if (starts(bytes, 0, "BM"sv)) return decode_bmp(bytes, bounds);
  return fail(std::string("not a PNG, JPEG, GIF, WebP or BMP"));
}

// Opaque, and of more colours than a palette holds: what a JPEG keeps to
// the eye in far fewer bytes. Flat art keeps its exact edges in a PNG, and
// transparency its alpha.
bool is_photo(const Pixels& pixels) {
  constexpr size_t kPaletteColours = 256;
  std::unordered_set<uint32_t> colours;
  for (size_t i = 0; i < pixels.rgba.size(); i += 4) {
    const uint8_t* p = &pixels.rgba[i];
    if (p[3] != 0xff) return false;
    if (colours.size() <= kPaletteColours) colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  }
  return colours.size() > kPaletteColours;
}

}  // namespace

std::string too_many_pixels(uint64_t width, uint64_t height) {
  return "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is past the budget of " +
         std::to_string(kMaxPicturePixels);
}

Result<StillPicture> still_picture(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxPictureBytes) return fail(std::string("picture larger than the bytes a decoder is handed"));
  auto frame = decode(bytes);
  // glibc keeps freed memory below its mapping threshold for the process;
  // art comes rarely, so what a large picture took is given back at once.
  // A large refused picture may have taken as much before its fault showed.
  bool large = frame ? uint64_t(frame->source.width) * frame->source.height >= kTrimAfterPixels
                     : bytes.size() >= kTrimAfterRefusedBytes;
  if (large) malloc_trim(0);
  if (!frame) return fail(frame.error());
  bool photo = is_photo(frame->shown);
  auto encoded = photo ? encode_jpeg(frame->shown) : encode_png(frame->shown);
  if (!encoded) return fail(encoded.error());
  return StillPicture{frame->source, frame->shown.size, photo ? "image/jpeg" : "image/png", std::move(*encoded)};
}

}  // namespace tarnel::platform::linux_desktop
