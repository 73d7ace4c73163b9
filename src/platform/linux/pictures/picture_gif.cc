// GIF, our own decoder: the blocks up to the first frame, whose LZW codes
// are decoded to its last pixel, then nothing more. The frame is drawn on
// the logical screen, transparent where it does not reach.
#include <array>
#include <string>
#include <vector>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr uint8_t kExtension = 0x21, kImage = 0x2c, kTrailer = 0x3b;
constexpr uint8_t kGraphicControl = 0xf9;
constexpr int kMaxCodeBits = 12;
constexpr size_t kMaxCodes = size_t(1) << kMaxCodeBits;

// The bytes in order; every read is checked against the end.
struct Reader {
  std::span<const uint8_t> bytes;
  size_t at = 0;
  bool take(size_t n, const uint8_t** out) {
    if (bytes.size() - at < n) return false;
    *out = bytes.data() + at;
    at += n;
    return true;
  }
  bool byte(uint8_t* out) {
    const uint8_t* p;
    if (!take(1, &p)) return false;
    *out = *p;
    return true;
  }
  // Data sub-blocks up to their empty terminator, unread.
  bool skip_blocks() {
    for (uint8_t n; byte(&n);) {
      const uint8_t* p;
      if (n == 0) return true;
      if (!take(n, &p)) return false;
    }
    return false;
  }
};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The codes of an image's data sub-blocks, least significant bit first.
class CodeReader {
 public:
  explicit CodeReader(Reader* in) : in_(in) {}
  // The next code of `bits` bits; false at the blocks' end or when cut short.
  bool next(int bits, uint32_t* code) {
    while (held_ < bits) {
      if (left_ == 0) {
        if (ended_ || !in_->byte(&left_) || left_ == 0) return ended_ = true, false;
      }
      uint8_t b;
      if (!in_->byte(&b)) return ended_ = cut_ = true, false;
      --left_;
      bits_ |= uint32_t(b) << held_;
      held_ += 8;
    }
    *code = bits_ & ((1u << bits) - 1);
    bits_ >>= bits;
    held_ -= bits;
    return true;
  }
  // What is left of the sub-blocks, skipped to their terminator.
  bool finish() {
    if (cut_) return false;
    if (ended_) return true;  // the terminator was read
    const uint8_t* p;
    if (!in_->take(left_, &p)) return false;
    return in_->skip_blocks();
  }

 private:
  Reader* in_;
  uint8_t left_ = 0;  // bytes left in the current sub-block
  bool ended_ = false, cut_ = false;
  uint32_t bits_ = 0;
  int held_ = 0;
};

// Where the frame's pixels land, in the order the codes give them: row by
// row, or in the four passes of an interlaced frame.
class FrameCursor {
 public:
  FrameCursor(uint32_t width, uint32_t height, bool interlaced)
      : width_(width), height_(height), interlaced_(interlaced) {}
  bool done() const { return row_ >= height_; }
  uint32_t x() const { return x_; }
  uint32_t row() const { return row_; }
  void advance() {
    if (++x_ < width_) return;
    x_ = 0;
    if (!interlaced_) {
      ++row_;
      return;
    }
    static constexpr uint32_t kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    row_ += kStep[pass_];
    while (row_ >= height_ && pass_ < 3) row_ = kStart[++pass_];
  }

 private:
  uint32_t width_, height_;
  bool interlaced_;
  uint32_t x_ = 0, row_ = 0;
  int pass_ = 0;
};

struct Frame {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  const uint8_t* colours = nullptr;  // three bytes each
  uint32_t colour_count = 0;
  int transparent = -1;
};

// The frame's LZW codes decoded onto `canvas`, until its last pixel.
Status decode_codes(Reader* in, const Frame& f, Pixels* canvas) {
  uint8_t min_bits;
  if (!in->byte(&min_bits)) return fail(std::string("GIF cut short"));
  if (min_bits < 1 || min_bits > 8) return fail(std::string("GIF of an invalid code size"));
  const uint32_t clear = 1u << min_bits, end = clear + 1;
  std::array<uint16_t, kMaxCodes> prefix{};
  std::array<uint8_t, kMaxCodes> suffix{}, first{};
  std::array<uint16_t, kMaxCodes> length{};
  for (uint32_t c = 0; c < clear; ++c) suffix[c] = first[c] = uint8_t(c), length[c] = 1;
  std::array<uint8_t, kMaxCodes> string{};

  FrameCursor cursor(f.width, f.height, f.interlaced);
  auto put = [&](uint8_t index) {
    uint64_t x = uint64_t(f.left) + cursor.x(), y = uint64_t(f.top) + cursor.row();
    if (x < canvas->size.width && y < canvas->size.height && index < f.colour_count && index != f.transparent) {
      uint8_t* p = &canvas->rgba[(y * canvas->size.width + x) * 4];
      const uint8_t* c = f.colours + index * 3;
      p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 0xff;
    }
    cursor.advance();
  };

  CodeReader codes(in);
  int bits = min_bits + 1;
  uint32_t next = end + 1;
  int previous = -1;
  for (uint32_t code; !cursor.done() && codes.next(bits, &code);) {
    if (code == clear) {
      bits = min_bits + 1;
      next = end + 1;
      previous = -1;
      continue;
    }
    if (code == end) break;
    if (previous < 0) {
      if (code >= clear) return fail(std::string("GIF of invalid LZW codes"));
      put(uint8_t(code));
      previous = int(code);
      continue;
    }
    // A colour, an entry made already, or the entry this very code makes.
    bool known = code < clear || (code > end && code < next);
    bool being_made = code == next && next < kMaxCodes;
    if (!known && !being_made) return fail(std::string("GIF of invalid LZW codes"));
    if (next < kMaxCodes) {
      // The new entry: the previous string and the first byte of this one
      // (or of the previous, when this code is the entry being made).
      prefix[next] = uint16_t(previous);
      suffix[next] = code == next ? first[previous] : first[code];
      first[next] = first[previous];
      length[next] = uint16_t(length[previous] + 1);
      ++next;
      if (next == (1u << bits) && bits < kMaxCodeBits) ++bits;
    }
    // The string, last byte first, then out in order.
    uint16_t n = length[code];
    for (uint32_t c = code, i = n; i > 0; c = prefix[c]) string[--i] = suffix[c];
    for (uint16_t i = 0; i < n && !cursor.done(); ++i) put(string[i]);
    previous = int(code);
  }
  if (!cursor.done()) return fail(std::string("GIF frame cut short"));
  if (!codes.finish()) return fail(std::string("GIF cut short"));
  return {};
}

}  // namespace

Result<DecodedFrame> decode_gif(std::span<const uint8_t> bytes, DecodeBounds bounds) {
  Reader in{bytes};
  const uint8_t* header;
  if (!in.take(13, &header)) return fail(std::string("not a whole GIF picture"));
  PictureSize screen{le16(header + 6), le16(header + 8)};
  if (screen.width == 0 || screen.height == 0) return fail(std::string("GIF of no size"));
  if (uint64_t(screen.width) * screen.height > bounds.max_pixels)
    return fail(too_many_pixels(screen.width, screen.height));
  const uint8_t* global = nullptr;
  uint32_t global_count = 0;
  if (header[10] & 0x80) {
    global_count = 2u << (header[10] & 7);
    if (!in.take(global_count * 3, &global)) return fail(std::string("GIF cut short"));
  }
  Frame f;
  for (uint8_t block; in.byte(&block);) {
    if (block == kExtension) {
      uint8_t label;
      if (!in.byte(&label)) break;
      const uint8_t* p;
      uint8_t n;
      // The graphic control block before the frame names its transparent
      // colour; any other extension is skipped unread.
      if (label == kGraphicControl && in.byte(&n)) {
        if (!in.take(n, &p)) break;
        if (n >= 4) f.transparent = (p[0] & 1) ? int(p[3]) : -1;
        if (n == 0) continue;
      }
      if (!in.skip_blocks()) break;
      continue;
    }
    if (block == kTrailer) return fail(std::string("GIF without a picture"));
    if (block != kImage) return fail(std::string("not a GIF picture: a block of an unknown kind"));
    const uint8_t* d;
    if (!in.take(9, &d)) break;
    f.left = le16(d);
    f.top = le16(d + 2);
    f.width = le16(d + 4);
    f.height = le16(d + 6);
    f.interlaced = d[8] & 0x40;
    if (f.width == 0 || f.height == 0) return fail(std::string("GIF frame of no size"));
    // Every code of the frame is decoded, whatever of it the screen shows.
    if (uint64_t(f.width) * f.height > bounds.max_pixels) return fail(too_many_pixels(f.width, f.height));
    f.colours = global;
    f.colour_count = global_count;
    if (d[8] & 0x80) {
      f.colour_count = 2u << (d[8] & 7);
      if (!in.take(f.colour_count * 3, &f.colours)) break;
    }
    if (!f.colours) return fail(std::string("GIF frame without colours"));
    Pixels canvas{screen, std::vector<uint8_t>(size_t(screen.width) * screen.height * 4, 0)};
    auto decoded = decode_codes(&in, f, &canvas);
    if (!decoded) return fail(decoded.error());
    ShrinkingRows rows(screen, bounds.side);
    for (uint32_t y = 0; y < screen.height; ++y) rows.add(canvas.rgba.data() + size_t(y) * screen.width * 4);
    return DecodedFrame{screen, rows.take()};
  }
  return fail(std::string("GIF cut short"));
}

}  // namespace tarnel::platform::linux_desktop
