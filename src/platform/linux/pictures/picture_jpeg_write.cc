// A photo's still picture, written by libjpeg into memory.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h expects FILE and size_t declared before it.
#include <jpeglib.h>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

// Plain data, as a longjmp passes over no destructor. The error manager
// comes first, so that libjpeg's pointer to it is a pointer to the whole.
struct JpegOut {
  jpeg_error_mgr errors;
  std::jmp_buf back;
  unsigned char* data = nullptr;  // malloc'd by libjpeg's memory destination
  unsigned long size = 0;
  char error[JMSG_LENGTH_MAX] = "JPEG not written";
};

void on_write_error_exit(j_common_ptr c) {
  auto* out = reinterpret_cast<JpegOut*>(c->err);
  (*c->err->format_message)(c, out->error);
  std::longjmp(out->back, 1);
}

// Only C frames lie between the setjmp below and any jump back to it.
bool write(j_compress_ptr c, const Pixels* pixels, JpegOut* out) {
  if (setjmp(out->back)) return false;
  jpeg_create_compress(c);
  jpeg_mem_dest(c, &out->data, &out->size);
  c->image_width = pixels->size.width;
  c->image_height = pixels->size.height;
  c->input_components = 3;
  c->in_color_space = JCS_RGB;
  jpeg_set_defaults(c);
  jpeg_set_quality(c, kStillJpegQuality, TRUE);
  c->optimize_coding = TRUE;
  jpeg_start_compress(c, TRUE);
  size_t width = pixels->size.width;
  auto row = static_cast<JSAMPROW>((*c->mem->alloc_small)(reinterpret_cast<j_common_ptr>(c), JPOOL_IMAGE, width * 3));
  while (c->next_scanline < c->image_height) {
    const uint8_t* rgba = pixels->rgba.data() + size_t(c->next_scanline) * width * 4;
    for (size_t x = 0; x < width; ++x) std::memcpy(row + x * 3, rgba + x * 4, 3);
    jpeg_write_scanlines(c, &row, 1);
  }
  jpeg_finish_compress(c);
  return true;
}

}  // namespace

Result<std::vector<uint8_t>> encode_jpeg(const Pixels& pixels) {
  if (pixels.size.width == 0 || pixels.size.height == 0 ||
      pixels.rgba.size() != size_t(pixels.size.width) * pixels.size.height * 4)
    return fail(std::string("no pixels to write"));
  JpegOut out;
  jpeg_compress_struct c;
  std::memset(&c, 0, sizeof c);
  c.err = jpeg_std_error(&out.errors);
  out.errors.error_exit = on_write_error_exit;
  bool written = write(&c, &pixels, &out);
  jpeg_destroy_compress(&c);
  std::vector<uint8_t> bytes;
  if (written) bytes.assign(out.data, out.data + out.size);
  std::free(out.data);
  if (!written) return fail(std::string("JPEG not written: ") + out.error);
  return bytes;
}

}  // namespace tarnel::platform::linux_desktop
