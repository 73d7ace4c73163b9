// BMP through gdk-pixbuf's loader of that one format (the toolkit maps it
// already).
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

// Bytes handed to the loader at a time; it is stopped between two of them.
constexpr size_t kFeedChunk = 64 * 1024;

// What the loader's signals told, read on the calling thread (a loader
// emits them from inside the write that reached that point).
struct Probe {
  uint64_t max_pixels = 0;
  bool sized = false;
  bool too_large = false;
  PictureSize size;
  uint64_t rows = 0;  // rows decoded, as the loader tells them
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->sized = width > 0 && height > 0;
  if (probe->sized) probe->size = {uint32_t(width), uint32_t(height)};
  probe->too_large = uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) > probe->max_pixels;
  // A size of zero tells the loader to stop before it allocates anything.
  if (probe->too_large) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

void on_area_updated(GdkPixbufLoader*, int, int, int, int height, gpointer data) {
  static_cast<Probe*>(data)->rows += uint64_t(std::max(height, 0));
}

// The loader's picture, row by row, as four bytes a pixel.
Pixels shrunk(GdkPixbuf* pixbuf, PictureSize size, uint32_t side) {
  int channels = gdk_pixbuf_get_n_channels(pixbuf);
  int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  ShrinkingRows rows(size, side);
  std::vector<uint8_t> line(size_t(size.width) * 4);
  for (uint32_t y = 0; y < size.height; ++y) {
    const guint8* in = pixels + size_t(y) * stride;
    for (uint32_t x = 0; x < size.width; ++x) {
      std::memcpy(&line[size_t(x) * 4], in + size_t(x) * channels, 3);
      line[size_t(x) * 4 + 3] = channels == 4 ? in[size_t(x) * 4 + 3] : 0xff;
    }
    rows.add(line.data());
  }
  return rows.take();
}

}  // namespace

Result<DecodedFrame> decode_bmp(std::span<const uint8_t> bytes, DecodeBounds bounds) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", &error);
  if (!loader) {
    std::string text = std::string("no BMP decoder: ") + (error ? error->message : "unknown error");
    g_clear_error(&error);
    return fail(text);
  }
  Probe probe;
  probe.max_pixels = bounds.max_pixels;
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &probe);
  g_signal_connect(loader, "area-updated", G_CALLBACK(on_area_updated), &probe);
  bool written = true;
  for (size_t fed = 0; fed < bytes.size() && written && !probe.too_large;) {
    size_t n = std::min(kFeedChunk, bytes.size() - fed);
    written = gdk_pixbuf_loader_write(loader, bytes.data() + fed, n, &error);
    g_clear_error(&error);
    fed += n;
  }
  // A BMP cut short closes quietly, with fewer rows than its height.
  bool closed = gdk_pixbuf_loader_close(loader, &error);
  g_clear_error(&error);
  GdkPixbuf* pixbuf = gdk_pixbuf_loader_get_pixbuf(loader);
  bool whole = !probe.too_large && written && closed && probe.sized && pixbuf && probe.rows >= probe.size.height &&
               gdk_pixbuf_get_width(pixbuf) == int(probe.size.width) &&
               gdk_pixbuf_get_height(pixbuf) == int(probe.size.height) &&
               gdk_pixbuf_get_bits_per_sample(pixbuf) == 8 && gdk_pixbuf_get_n_channels(pixbuf) >= 3;
  Pixels shown;
  if (whole) shown = shrunk(pixbuf, probe.size, bounds.side);
  g_object_unref(loader);
  if (probe.too_large) return fail(too_many_pixels(probe.size.width, probe.size.height));
  if (!whole) return fail(std::string("not a whole BMP picture"));
  return DecodedFrame{probe.size, std::move(shown)};
}

}  // namespace tarnel::platform::linux_desktop
