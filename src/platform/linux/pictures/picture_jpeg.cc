// JPEG through libjpeg, scaled down by up to eight as it is decoded, its
// rows into the shrinking rows.
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <optional>

// jpeglib.h expects FILE and size_t declared before it.
#include <jpeglib.h>
#include <jerror.h>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

// Everything libjpeg's callbacks and the jumps back reach: plain data, as a
// longjmp passes over no destructor. The error manager comes first, so
// that libjpeg's pointer to it is a pointer to the whole.
struct JpegRun {
  jpeg_error_mgr errors;
  jpeg_progress_mgr progress;
  std::jmp_buf back;
  PictureSize size;
  uint32_t side = 0;
  bool cut_short = false;
  bool too_many_scans = false;
  int orientation = 1;  // EXIF's: how the picture is to be turned to be shown
  char error[JMSG_LENGTH_MAX] = "not a JPEG picture";
};

uint32_t read16(const uint8_t* p, bool big) { return big ? p[0] << 8 | p[1] : p[1] << 8 | p[0]; }
uint32_t read32(const uint8_t* p, bool big) {
  return big ? read16(p, true) << 16 | read16(p + 2, true) : read16(p + 2, false) << 16 | read16(p, false);
}

// The orientation tag of an Exif segment's first directory; 1 (as stored)
// when there is none or the segment is broken. The web engine turns a JPEG
// so before it shows it; the still picture must be turned alike.
int exif_orientation(const uint8_t* data, size_t size) {
  constexpr size_t kExifHeader = 6;  // "Exif\0\0"
  if (size < kExifHeader + 8 || std::memcmp(data, "Exif\0\0", kExifHeader) != 0) return 1;
  const uint8_t* tiff = data + kExifHeader;
  size_t n = size - kExifHeader;
  bool big = tiff[0] == 'M' && tiff[1] == 'M';
  if (!big && !(tiff[0] == 'I' && tiff[1] == 'I')) return 1;
  uint64_t directory = read32(tiff + 4, big);
  if (directory + 2 > n) return 1;
  uint32_t entries = read16(tiff + directory, big);
  for (uint32_t i = 0; i < entries; ++i) {
    uint64_t at = directory + 2 + uint64_t(i) * 12;
    if (at + 12 > n) return 1;
    constexpr uint32_t kOrientation = 0x0112, kShort = 3;
    if (read16(tiff + at, big) == kOrientation && read16(tiff + at + 2, big) == kShort) {
      uint32_t value = read16(tiff + at + 8, big);
      return value >= 1 && value <= 8 ? int(value) : 1;
    }
  }
  return 1;
}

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

// The largest reduction by which the decoded picture still holds at least
// the pixels shown: the averaging then does the rest.
unsigned reduction_for(PictureSize size, uint32_t side) {
  PictureSize shown = fit_within(size, side);
  for (unsigned by : {8u, 4u, 2u})
    if ((size.width + by - 1) / by >= shown.width && (size.height + by - 1) / by >= shown.height) return by;
  return 1;
}

bool cmyk(const jpeg_decompress_struct* d) {
  return d->jpeg_color_space == JCS_CMYK || d->jpeg_color_space == JCS_YCCK;
}

// Only C frames lie between each setjmp below and any jump back to it.
bool read_header(j_decompress_ptr d, std::span<const uint8_t> bytes, JpegRun* run) {
  if (setjmp(run->back)) return false;
  jpeg_create_decompress(d);
  d->progress = &run->progress;
  jpeg_mem_src(d, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(d, JPEG_APP0 + 1, 0xffff);
  if (jpeg_read_header(d, TRUE) != JPEG_HEADER_OK) return false;
  run->size = {d->image_width, d->image_height};
  for (jpeg_saved_marker_ptr m = d->marker_list; m; m = m->next)
    if (m->marker == JPEG_APP0 + 1) {
      run->orientation = exif_orientation(m->data, m->data_length);
      break;
    }
  return true;
}

bool start(j_decompress_ptr d, JpegRun* run) {
  if (setjmp(run->back)) return false;
  d->scale_num = 1;
  d->scale_denom = reduction_for(run->size, run->side);
  // The views show the picture a few hundred pixels wide: the fast
  // transform's error does not show there.
  d->dct_method = JDCT_IFAST;
  // Adobe's CMYK comes inverted; libjpeg turns it into nothing else.
  d->out_color_space = cmyk(d) ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(d);
  return true;
}

bool read_rows(j_decompress_ptr d, JpegRun* run, ShrinkingRows* rows) {
  if (setjmp(run->back)) return false;
  auto pool = reinterpret_cast<j_common_ptr>(d);
  JDIMENSION width = d->output_width;
  auto row = static_cast<JSAMPROW>((*d->mem->alloc_small)(pool, JPOOL_IMAGE, width * d->output_components));
  auto rgba = static_cast<uint8_t*>((*d->mem->alloc_small)(pool, JPOOL_IMAGE, width * 4));
  bool inverted_cmyk = d->out_color_space == JCS_CMYK;
  while (d->output_scanline < d->output_height) {
    jpeg_read_scanlines(d, &row, 1);
    for (JDIMENSION x = 0; x < width; ++x) {
      uint8_t* p = rgba + x * 4;
      if (inverted_cmyk) {
        const uint8_t* k = row + x * 4;
        for (int c = 0; c < 3; ++c) p[c] = uint8_t(k[c] * k[3] / 255);
      } else {
        std::memcpy(p, row + x * 3, 3);
      }
      p[3] = 0xff;
    }
    rows->add(rgba);
  }
  jpeg_finish_decompress(d);
  return !run->cut_short;
}

}  // namespace

Result<DecodedFrame> decode_jpeg(std::span<const uint8_t> bytes, DecodeBounds bounds) {
  JpegRun run;
  run.side = bounds.side;
  jpeg_decompress_struct d;
  std::memset(&d, 0, sizeof d);
  d.err = jpeg_std_error(&run.errors);
  run.errors.error_exit = on_error_exit;
  run.errors.emit_message = on_message;
  run.progress.progress_monitor = on_progress;
  bool sized = read_header(&d, bytes, &run);
  bool too_large = sized && uint64_t(run.size.width) * run.size.height > bounds.max_pixels;
  std::optional<ShrinkingRows> rows;
  PictureSize decoded;
  bool whole = false;
  if (sized && !too_large && start(&d, &run)) {
    decoded = {d.output_width, d.output_height};
    rows.emplace(decoded, bounds.side);
    whole = read_rows(&d, &run, &*rows);
  }
  jpeg_destroy_decompress(&d);
  if (too_large) return fail(too_many_pixels(run.size.width, run.size.height));
  if (run.too_many_scans) return fail("JPEG of more than " + std::to_string(kMaxJpegScans) + " scans");
  if (run.cut_short) return fail(std::string("JPEG picture cut short"));
  if (!whole) return fail(std::string("not a whole JPEG picture: ") + run.error);
  Pixels shown = oriented(rows->take(), run.orientation);
  PictureSize source = run.orientation >= 5 ? PictureSize{run.size.height, run.size.width} : run.size;
  return DecodedFrame{source, std::move(shown)};
}

}  // namespace tarnel::platform::linux_desktop
