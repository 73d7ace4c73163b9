// JPEG through libjpeg, scaled down by eight as it is decoded.
#include <csetjmp>
#include <cstdio>
#include <cstring>

// jpeglib.h expects FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

// Everything libjpeg's callbacks and the jump back reach: plain data, as a
// longjmp passes over no destructor. The error manager comes first, so
// that libjpeg's pointer to it is a pointer to the whole.
struct JpegRun {
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf back;
  uint64_t max_pixels = 0;
  PictureSize size;
  bool too_large = false;
  bool cut_short = false;
  bool too_many_scans = false;
  JSAMPROW row = nullptr;
  char error[JMSG_LENGTH_MAX] = "not a JPEG picture";
};

void on_error_exit(j_common_ptr c) {
  auto* run = reinterpret_cast<JpegRun*>(c->err);
  (*c->err->format_message)(c, run->error);
  std::longjmp(run->back, 1);
}

// libjpeg carries on past the end of the data, filling the rest with grey:
// only its warning tells that the picture was cut short.
void on_message(j_common_ptr c, int level) {
  if (level < 0 && c->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegRun*>(c->err)->cut_short = true;
}

void on_progress(j_common_ptr c) {
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  auto* run = reinterpret_cast<JpegRun*>(c->err);
  if (d->input_scan_number > kMaxJpegScans) {
    run->too_many_scans = true;
    std::longjmp(run->back, 1);
  }
}

// Only C frames lie between the setjmp below and any jump back to it.
bool read_whole(j_decompress_ptr d, std::span<const uint8_t> bytes, JpegRun* run) {
  if (setjmp(run->back)) return false;
  jpeg_create_decompress(d);
  d->progress = &run->progress;
  jpeg_mem_src(d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  if (jpeg_read_header(d, TRUE) != JPEG_HEADER_OK) return false;
  run->size = {d->image_width, d->image_height};
  if (uint64_t(d->image_width) * d->image_height > run->max_pixels) {
    run->too_large = true;
    return false;
  }
  d->scale_num = 1;
  d->scale_denom = 8;
  d->dct_method = JDCT_IFAST;
  d->do_fancy_upsampling = FALSE;
  jpeg_start_decompress(d);
  run->row = static_cast<JSAMPROW>(
      (*d->mem->alloc_small)(reinterpret_cast<j_common_ptr>(d), JPOOL_IMAGE, d->output_width * d->output_components));
  while (d->output_scanline < d->output_height) jpeg_read_scanlines(d, &run->row, 1);
  jpeg_finish_decompress(d);
  return !run->cut_short;
}

}  // namespace

Result<PictureSize> decode_jpeg(std::span<const uint8_t> bytes, uint64_t max_pixels) {
  JpegRun run;
  run.max_pixels = max_pixels;
  jpeg_decompress_struct d;
  std::memset(&d, 0, sizeof d);
  d.err = jpeg_std_error(&run.errors);
  run.errors.error_exit = on_error_exit;
  run.errors.emit_message = on_message;
  run.progress.progress_monitor = on_progress;
  bool whole = read_whole(&d, bytes, &run);
  jpeg_destroy_decompress(&d);
  if (run.too_large) return fail(too_many_pixels(run.size.width, run.size.height));
  if (run.too_many_scans) return fail("JPEG of more than " + std::to_string(kMaxJpegScans) + " scans");
  if (run.cut_short) return fail(std::string("JPEG picture cut short"));
  if (!whole) return fail(std::string("not a whole JPEG picture: ") + run.error);
  return run.size;
}

}  // namespace tarnel::platform::linux_desktop
