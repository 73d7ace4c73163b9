// WebP through libwebp: the container's chunks walked up to the first
// frame, which alone is decoded. A still picture is decoded by libwebp's
// scaler straight to the size shown; an animation's first frame is drawn on
// its canvas, which is then averaged down.
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr size_t kChunkHeader = 8;
constexpr uint8_t kAnimationFlag = 0x02;

uint32_t le24(const uint8_t* p) { return p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16; }
uint32_t le32(const uint8_t* p) { return le24(p) | uint32_t(p[3]) << 24; }

struct Chunk {
  std::string_view tag;
  std::span<const uint8_t> data;
};

// The chunks of a RIFF body one after another; an error once one runs past
// the body.
class Chunks {
 public:
  explicit Chunks(std::span<const uint8_t> body) : body_(body) {}
  bool done() const { return at_ == body_.size(); }
  bool next(Chunk* chunk) {
    if (body_.size() - at_ < kChunkHeader) return false;
    const uint8_t* p = body_.data() + at_;
    uint64_t size = le32(p + 4);
    if (size > body_.size() - at_ - kChunkHeader) return false;
    chunk->tag = {reinterpret_cast<const char*>(p), 4};
    chunk->data = body_.subspan(at_ + kChunkHeader, size);
    at_ += kChunkHeader + size + (size & 1);
    at_ = std::min(at_, body_.size());  // the last chunk's padding may be missing
    return true;
  }

 private:
  std::span<const uint8_t> body_;
  size_t at_ = 0;
};

// `bitstream` (a whole file, or a frame's chunks) decoded to `out`, scaled
// to its size when that differs from the bitstream's own.
bool decode_into(std::span<const uint8_t> bitstream, PictureSize own, Pixels* out) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  // A frame's bitstream holds the size its frame header claims, no other.
  if (WebPGetFeatures(bitstream.data(), bitstream.size(), &config.input) != VP8_STATUS_OK ||
      uint32_t(config.input.width) != own.width || uint32_t(config.input.height) != own.height)
    return false;
  if (!(out->size == own)) {
    config.options.use_scaling = 1;
    config.options.scaled_width = int(out->size.width);
    config.options.scaled_height = int(out->size.height);
  }
  out->rgba.assign(size_t(out->size.width) * out->size.height * 4, 0);
  config.output.colorspace = MODE_RGBA;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out->rgba.data();
  config.output.u.RGBA.stride = int(out->size.width * 4);
  config.output.u.RGBA.size = out->rgba.size();
  bool ok = WebPDecode(bitstream.data(), bitstream.size(), &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return ok;
}

Result<DecodedFrame> decode_still(std::span<const uint8_t> bytes, DecodeBounds bounds) {
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK || features.width <= 0 ||
      features.height <= 0)
    return fail(std::string("not a whole WebP picture"));
  PictureSize size{uint32_t(features.width), uint32_t(features.height)};
  if (uint64_t(size.width) * size.height > bounds.max_pixels) return fail(too_many_pixels(size.width, size.height));
  Pixels shown{fit_within(size, bounds.side), {}};
  if (!decode_into(bytes, size, &shown)) return fail(std::string("not a whole WebP picture: it does not decode"));
  return DecodedFrame{size, std::move(shown)};
}

// The first ANMF chunk's frame on a canvas of `canvas`.
Result<DecodedFrame> decode_first_frame(Chunks chunks, PictureSize canvas, DecodeBounds bounds) {
  Chunk chunk;
  while (chunks.next(&chunk)) {
    if (chunk.tag != "ANMF") continue;
    constexpr size_t kFrameHeader = 16;
    if (chunk.data.size() < kFrameHeader) break;
    const uint8_t* p = chunk.data.data();
    uint64_t x = uint64_t(le24(p)) * 2, y = uint64_t(le24(p + 3)) * 2;
    PictureSize frame{le24(p + 6) + 1, le24(p + 9) + 1};
    if (x + frame.width > canvas.width || y + frame.height > canvas.height)
      return fail(std::string("WebP frame outside its canvas"));
    Pixels pixels{frame, {}};
    if (!decode_into(chunk.data.subspan(kFrameHeader), frame, &pixels))
      return fail(std::string("not a whole WebP picture: its first frame does not decode"));
    // The canvas is transparent before the first frame.
    ShrinkingRows rows(canvas, bounds.side);
    std::vector<uint8_t> line(size_t(canvas.width) * 4);
    for (uint32_t row = 0; row < canvas.height; ++row) {
      std::fill(line.begin(), line.end(), 0);
      if (row >= y && row < y + frame.height)
        std::memcpy(line.data() + x * 4, pixels.rgba.data() + size_t(row - y) * frame.width * 4,
                    size_t(frame.width) * 4);
      rows.add(line.data());
    }
    return DecodedFrame{canvas, rows.take()};
  }
  return fail(std::string("WebP animation without a whole first frame"));
}

}  // namespace

Result<DecodedFrame> decode_webp(std::span<const uint8_t> bytes, DecodeBounds bounds) {
  constexpr size_t kRiffHeader = 12;
  if (bytes.size() < kRiffHeader + kChunkHeader) return fail(std::string("not a whole WebP picture"));
  // The container whole: one cut short would show what is there.
  uint64_t riff_size = le32(bytes.data() + 4);
  if (riff_size + kChunkHeader > bytes.size() || riff_size < 4) return fail(std::string("WebP cut short"));
  Chunks chunks(bytes.subspan(kRiffHeader, riff_size - 4));
  Chunk first;
  if (!chunks.next(&first)) return fail(std::string("not a whole WebP picture"));
  if (first.tag != "VP8X" || first.data.size() < 10 || !(first.data[0] & kAnimationFlag))
    return decode_still(bytes.first(riff_size + kChunkHeader), bounds);
  PictureSize canvas{le24(first.data.data() + 4) + 1, le24(first.data.data() + 7) + 1};
  if (uint64_t(canvas.width) * canvas.height > bounds.max_pixels)
    return fail(too_many_pixels(canvas.width, canvas.height));
  return decode_first_frame(chunks, canvas, bounds);
}

}  // namespace tarnel::platform::linux_desktop
