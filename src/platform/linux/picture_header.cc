#include "platform/linux/picture_header.h"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace tarnel::platform::linux_desktop {

namespace {

using namespace std::string_view_literals;

// Bytes handed to a loader at a time; it stops between two of them.
constexpr size_t kFeedChunk = 16 * 1024;

bool starts(std::span<const uint8_t> b, size_t at, std::string_view magic) {
  return b.size() >= at + magic.size() && std::memcmp(b.data() + at, magic.data(), magic.size()) == 0;
}

uint32_t le16(std::span<const uint8_t> b, size_t at) { return b[at] | uint32_t(b[at + 1]) << 8; }
uint32_t le24(std::span<const uint8_t> b, size_t at) { return le16(b, at) | uint32_t(b[at + 2]) << 16; }
uint32_t le32(std::span<const uint8_t> b, size_t at) { return le24(b, at) | uint32_t(b[at + 3]) << 24; }

// The loader of the one format the first bytes name; empty for WebP and
// for anything else.
const char* loader_type(std::span<const uint8_t> b) {
  if (starts(b, 0, "\x89PNG\r\n\x1a\n"sv)) return "png";
  if (starts(b, 0, "\xFF\xD8\xFF"sv)) return "jpeg";
  if (starts(b, 0, "GIF87a"sv) || starts(b, 0, "GIF89a"sv)) return "gif";
  if (starts(b, 0, "BM"sv)) return "bmp";
  return nullptr;
}

// What the loader's signals told, read on the calling thread (a loader
// emits them from inside the write that reached that point).
struct Probe {
  bool gif = false;
  bool sized = false;
  bool prepared = false;  // a GIF's first frame was reached
  bool too_large = false;
  PictureSize size;
};

void on_size_prepared(GdkPixbufLoader* loader, int width, int height, gpointer data) {
  auto* probe = static_cast<Probe*>(data);
  probe->sized = width > 0 && height > 0;
  if (probe->sized) probe->size = {uint32_t(width), uint32_t(height)};
  probe->too_large = probe->gif && uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) > kMaxGifCheckPixels;
  // A size of zero tells the loader to stop before it allocates anything.
  if (!probe->gif || probe->too_large) gdk_pixbuf_loader_set_size(loader, 0, 0);
}

void on_area_prepared(GdkPixbufLoader*, gpointer data) { static_cast<Probe*>(data)->prepared = true; }

Result<PictureSize> loader_size(const char* type, std::span<const uint8_t> bytes) {
  GError* error = nullptr;
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(type, &error);
  if (!loader) {
    std::string text = std::string("no ") + type + " decoder: " + (error ? error->message : "unknown error");
    g_clear_error(&error);
    return fail(text);
  }
  Probe probe;
  probe.gif = std::string_view(type) == "gif";
  g_signal_connect(loader, "size-prepared", G_CALLBACK(on_size_prepared), &probe);
  g_signal_connect(loader, "area-prepared", G_CALLBACK(on_area_prepared), &probe);
  auto done = [&] { return probe.too_large || (probe.gif ? probe.prepared : probe.sized); };
  size_t limit = std::min(bytes.size(), kMaxPictureHeaderBytes);
  size_t fed = 0;
  bool failed = false;
  while (fed < limit && !done()) {
    size_t n = std::min(kFeedChunk, limit - fed);
    if (!gdk_pixbuf_loader_write(loader, bytes.data() + fed, n, &error)) {
      g_clear_error(&error);
      failed = true;
      break;
    }
    fed += n;
  }
  // A small GIF describes its frame only once it is whole: closing a
  // loader that has every byte finishes it.
  bool whole = !failed && fed == bytes.size();
  bool closed = gdk_pixbuf_loader_close(loader, &error);
  g_clear_error(&error);
  if (probe.gif && !probe.prepared && whole && closed && probe.sized) probe.prepared = true;
  g_object_unref(loader);
  if (probe.too_large) return fail("GIF canvas too large to check");
  if (!probe.sized || (probe.gif && !probe.prepared)) return fail(std::string("not a ") + type + " picture");
  return probe.size;
}

// The size in a lossy bitstream's key-frame header: a frame tag that says
// key frame and shown, the start code, then 14-bit width and height.
std::optional<PictureSize> vp8_size(std::span<const uint8_t> b) {
  if (b.size() < 10) return std::nullopt;
  uint32_t tag = le24(b, 0);
  bool key_frame = (tag & 1) == 0;
  bool shown = (tag >> 4 & 1) == 1;
  if (!key_frame || !shown || (tag >> 1 & 7) > 3 || (tag >> 5) >= b.size()) return std::nullopt;
  if (!starts(b, 3, "\x9d\x01\x2a"sv)) return std::nullopt;
  PictureSize s{le16(b, 6) & 0x3fff, le16(b, 8) & 0x3fff};
  if (s.width == 0 || s.height == 0) return std::nullopt;
  return s;
}

// The size in a lossless bitstream's header: its signature byte, then
// width - 1 and height - 1 in 14 bits each, and a version of 0.
std::optional<PictureSize> vp8l_size(std::span<const uint8_t> b) {
  if (b.size() < 5 || b[0] != 0x2f) return std::nullopt;
  uint32_t bits = le32(b, 1);
  if (bits >> 29 != 0) return std::nullopt;
  return PictureSize{(bits & 0x3fff) + 1, (bits >> 14 & 0x3fff) + 1};
}

// RIFF "WEBP": chunks of a four-letter name, a 32-bit size and the payload
// padded to an even length, all inside the RIFF's own size. The first is
// the bitstream ("VP8 ", "VP8L") or the extended header ("VP8X"), which a
// bitstream or an animation frame must follow.
Result<PictureSize> webp_size(std::span<const uint8_t> b) {
  if (b.size() < 20) return fail(std::string("not a webp picture"));
  uint64_t end = uint64_t(le32(b, 4)) + 8;
  if (end > b.size() || end < 20) return fail(std::string("webp picture cut short"));
  auto body = b.first(size_t(end));
  std::optional<PictureSize> canvas;
  bool animated = false;
  for (size_t at = 12; at + 8 <= body.size();) {
    auto name = std::string_view(reinterpret_cast<const char*>(body.data() + at), 4);
    uint64_t size = le32(body, at + 4);
    if (at + 8 + size > body.size()) break;
    auto payload = body.subspan(at + 8, size_t(size));
    bool first = at == 12;
    if (name == "VP8 " || name == "VP8L") {
      auto s = name == "VP8 " ? vp8_size(payload) : vp8l_size(payload);
      if (!s) break;
      return canvas ? *canvas : *s;
    }
    if (first && name == "VP8X" && payload.size() >= 10 && (payload[0] & 0xC1) == 0) {
      canvas = PictureSize{le24(payload, 4) + 1, le24(payload, 7) + 1};
      animated = (payload[0] & 0x02) != 0;
    } else if (first) {
      break;
    } else if (name == "ANMF" && animated) {
      return *canvas;
    }
    at += 8 + size_t(size) + size_t(size & 1);
  }
  return fail(std::string("not a webp picture"));
}

}  // namespace

Result<PictureSize> picture_size(std::span<const uint8_t> bytes) {
  if (starts(bytes, 0, "RIFF"sv) && starts(bytes, 8, "WEBP"sv)) return webp_size(bytes);
  const char* type = loader_type(bytes);
  if (!type) return fail(std::string("not a PNG, JPEG, GIF, WebP or BMP"));
  return loader_size(type, bytes);
}

}  // namespace tarnel::platform::linux_desktop
