// PNG through libpng's own reader, row by row into the shrinking rows; an
// interlaced picture's passes into one whole picture first.
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

// Everything libpng's callbacks and the jumps back reach: plain data, as a
// longjmp passes over no destructor.
struct PngRun {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  PictureSize size;
  int passes = 1;
  uint8_t* pixels = nullptr;  // malloc'd: one row, or the whole picture when interlaced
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

// Only C frames lie between each setjmp below and any jump back to it.
bool read_header(png_structp png, png_infop info, PngRun* run) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, run, read_from_bytes);
  png_read_info(png, info);
  run->size = {png_get_image_width(png, info), png_get_image_height(png, info)};
  return true;
}

bool read_rows(png_structp png, png_infop info, PngRun* run, ShrinkingRows* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Every kind of PNG as eight-bit red, green, blue and alpha.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  run->passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  size_t row_bytes = size_t(run->size.width) * 4;
  if (run->passes == 1) {
    run->pixels = static_cast<uint8_t*>(std::malloc(row_bytes));
    if (!run->pixels) png_error(png, "no memory for a row");
    for (uint32_t y = 0; y < run->size.height; ++y) {
      png_read_row(png, run->pixels, nullptr);
      rows->add(run->pixels);
    }
  } else {
    // Each pass lays its pixels over the rows the earlier passes left.
    run->pixels = static_cast<uint8_t*>(std::calloc(run->size.height, row_bytes));
    if (!run->pixels) png_error(png, "no memory for the picture");
    for (int pass = 0; pass < run->passes; ++pass)
      for (uint32_t y = 0; y < run->size.height; ++y) png_read_row(png, run->pixels + y * row_bytes, nullptr);
    for (uint32_t y = 0; y < run->size.height; ++y) rows->add(run->pixels + y * row_bytes);
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

Result<DecodedFrame> decode_png(std::span<const uint8_t> bytes, DecodeBounds bounds) {
  PngRun run;
  run.bytes = bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &run, on_error, on_warning);
  if (!png) return fail(std::string("no PNG decoder"));
  png_infop info = png_create_info_struct(png);
  bool sized = info && read_header(png, info, &run);
  bool too_large = sized && uint64_t(run.size.width) * run.size.height > bounds.max_pixels;
  std::optional<ShrinkingRows> rows;
  bool whole = false;
  if (sized && !too_large) {
    rows.emplace(run.size, bounds.side);
    whole = read_rows(png, info, &run, &*rows);
  }
  std::free(run.pixels);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (too_large) return fail(too_many_pixels(run.size.width, run.size.height));
  if (!whole) return fail(std::string("not a whole PNG picture: ") + run.error);
  return DecodedFrame{run.size, rows->take()};
}

}  // namespace tarnel::platform::linux_desktop
