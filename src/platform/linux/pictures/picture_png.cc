// PNG through libpng's own reader, row by row into one row's buffer.
#include <png.h>

#include <cstring>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

// Everything libpng's callbacks and the jump back reach: plain data, as a
// longjmp passes over no destructor.
struct PngRun {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  uint64_t max_pixels = 0;
  PictureSize size;
  bool too_large = false;
  png_bytep row = nullptr;
  char error[160] = "not a PNG picture";
};

void read_from_bytes(png_structp png, png_bytep out, size_t n) {
  auto* run = static_cast<PngRun*>(png_get_io_ptr(png));
  if (n > run->bytes.size() - run->at) png_error(png, "PNG cut short");
  std::memcpy(out, run->bytes.data() + run->at, n);
  run->at += n;
}

void on_error(png_structp png, png_const_charp message) {
  auto* run = static_cast<PngRun*>(png_get_error_ptr(png));
  std::strncpy(run->error, message, sizeof run->error - 1);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

// Only C frames lie between the setjmp below and any jump back to it.
bool read_whole(png_structp png, png_infop info, PngRun* run) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, run, read_from_bytes);
  png_read_info(png, info);
  run->size = {png_get_image_width(png, info), png_get_image_height(png, info)};
  if (uint64_t(run->size.width) * run->size.height > run->max_pixels) {
    run->too_large = true;
    return false;
  }
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  run->row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));
  // An interlaced picture's passes all land in the one row: its pixels are
  // not kept, only decoded.
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < run->size.height; ++y) png_read_row(png, run->row, nullptr);
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

Result<PictureSize> decode_png(std::span<const uint8_t> bytes, uint64_t max_pixels) {
  PngRun run;
  run.bytes = bytes;
  run.max_pixels = max_pixels;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &run, on_error, on_warning);
  if (!png) return fail(std::string("no PNG decoder"));
  png_infop info = png_create_info_struct(png);
  bool whole = info && read_whole(png, info, &run);
  if (run.row) png_free(png, run.row);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (run.too_large) return fail(too_many_pixels(run.size.width, run.size.height));
  if (!whole) return fail(std::string("not a whole PNG picture: ") + run.error);
  return run.size;
}

}  // namespace tarnel::platform::linux_desktop
