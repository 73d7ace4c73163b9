// The still picture handed to the page, written by libpng into memory.
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

// Plain data, as a longjmp passes over no destructor: the output grows in
// a malloc'd buffer.
struct PngOut {
  uint8_t* data = nullptr;
  size_t size = 0, capacity = 0;
  bool opaque = true;
  uint8_t* row = nullptr;  // a row without its alpha, when opaque
  char error[160] = "PNG not written";
};

void write_to_memory(png_structp png, png_bytep in, size_t n) {
  auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
  if (out->size + n > out->capacity) {
    // At least doubling keeps the copying done by realloc low over many small writes. A write
    // needing more than that sets the capacity itself, as the first one does while capacity is 0.
    size_t capacity = std::max(out->capacity * 2, out->size + n);
    auto* grown = static_cast<uint8_t*>(std::realloc(out->data, capacity));
    // A failed realloc leaves the old block allocated and still held in out->data, so encode_png
    // can free it after the jump.
    if (!grown) png_error(png, "no memory for the PNG");
    out->data = grown;
    out->capacity = capacity;
  }
  std::memcpy(out->data + out->size, in, n);
  out->size += n;
}

void flush(png_structp) {}

void on_write_error(png_structp png, png_const_charp message) {
  auto* out = static_cast<PngOut*>(png_get_error_ptr(png));
  // At most 159 characters are copied; the last byte stays the zero its initializer gave it, so a
  // longer message is cut but still ends.
  std::strncpy(out->error, message, sizeof out->error - 1);
  // libpng requires that an error handler does not return to it.
  png_longjmp(png, 1);
}

void on_write_warning(png_structp, png_const_charp) {}

// Only C frames lie between the setjmp below and any jump back to it.
bool write(png_structp png, png_infop info, const Pixels* pixels, PngOut* out) {
  // An error raised by the libpng calls or callbacks below comes back here with a nonzero value;
  // the freeing is left to encode_png.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, out, write_to_memory, flush);
  png_set_IHDR(png, info, pixels->size.width, pixels->size.height, 8,
               out->opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  size_t width = pixels->size.width;
  if (out->opaque) {
    // Held in out rather than in a local, so that encode_png can free it when an error jumps out
    // of the loop.
    out->row = static_cast<uint8_t*>(std::malloc(width * 3));
    if (!out->row) png_error(png, "no memory for a row");
  }
  for (uint32_t y = 0; y < pixels->size.height; ++y) {
    const uint8_t* rgba = pixels->rgba.data() + y * width * 4;
    if (!out->opaque) {
      png_write_row(png, rgba);
      continue;
    }
    for (size_t x = 0; x < width; ++x) std::memcpy(out->row + x * 3, rgba + x * 4, 3);
    png_write_row(png, out->row);
  }
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

Result<std::vector<uint8_t>> encode_png(const Pixels& pixels) {
  // The size must match exactly, as write steps through the rows by pointer with no check of its
  // own.
  if (pixels.size.width == 0 || pixels.size.height == 0 ||
      pixels.rgba.size() != size_t(pixels.size.width) * pixels.size.height * 4)
    return fail(std::string("no pixels to write"));
  PngOut out;
  // One pixel with alpha below 255 is enough to keep the alpha channel, so the scan stops there.
  for (size_t i = 3; i < pixels.rgba.size() && out.opaque; i += 4) out.opaque = pixels.rgba[i] == 0xff;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, on_write_error, on_write_warning);
  if (!png) return fail(std::string("no PNG encoder"));
  png_infop info = png_create_info_struct(png);
  bool written = info && write(png, info, &pixels, &out);
  png_destroy_write_struct(&png, info ? &info : nullptr);
  std::vector<uint8_t> bytes;
  if (written) bytes.assign(out.data, out.data + out.size);
  std::free(out.data);
  std::free(out.row);
  if (!written) return fail(std::string("PNG not written: ") + out.error);
  return bytes;
}

}  // namespace tarnel::platform::linux_desktop
