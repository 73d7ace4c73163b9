#include "platform/linux/pictures/picture_check.h"

#include <cstring>
#include <string>
#include <string_view>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

using namespace std::string_view_literals;

bool starts(std::span<const uint8_t> b, size_t at, std::string_view magic) {
  return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

}  // namespace

std::string too_many_pixels(uint64_t width, uint64_t height) {
  return "picture of " + std::to_string(width) + " x " + std::to_string(height) + " pixels is past the budget of " +
         std::to_string(kMaxPicturePixels);
}

Result<PictureSize> check_picture(std::span<const uint8_t> bytes) {
  if (bytes.size() > kMaxPictureBytes) return fail(std::string("picture larger than the bytes a decoder is handed"));
  // The format the first bytes name, and only its decoder.
  if (starts(bytes, 0, "\x89PNG\r\n\x1a\n"sv)) return decode_png(bytes, kMaxPicturePixels);
  if (starts(bytes, 0, "\xFF\xD8\xFF"sv)) return decode_jpeg(bytes, kMaxPicturePixels);
  if (starts(bytes, 0, "RIFF"sv) && starts(bytes, 8, "WEBP"sv)) return decode_webp(bytes, kMaxPicturePixels);
  if (starts(bytes, 0, "GIF87a"sv) || starts(bytes, 0, "GIF89a"sv)) return decode_by_pixbuf("gif", bytes, kMaxPicturePixels);
  if (starts(bytes, 0, "BM"sv)) return decode_by_pixbuf("bmp", bytes, kMaxPicturePixels);
  return fail(std::string("not a PNG, JPEG, GIF, WebP or BMP"));
}

}  // namespace tarnel::platform::linux_desktop
