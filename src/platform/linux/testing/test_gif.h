#pragma once
// GIFs made in the tests: a writer of real LZW codes (clearing the table
// when it is full, or keeping it full as some encoders do), and the blocks
// of a file around them.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarnel::platform::linux_desktop::test_gif {

inline std::string le16(uint32_t v) { return {char(v & 0xff), char(v >> 8 & 0xff)}; }

// Codes packed least significant bit first.
class Bits {
 public:
  void put(uint32_t code, int bits) {
    held_ |= uint64_t(code) << count_;
    count_ += bits;
    while (count_ >= 8) {
      out_ += char(held_ & 0xff);
      held_ >>= 8;
      count_ -= 8;
    }
  }
  std::string done() {
    if (count_ > 0) out_ += char(held_ & 0xff);
    held_ = 0, count_ = 0;
    return std::move(out_);
  }

 private:
  std::string out_;
  uint64_t held_ = 0;
  int count_ = 0;
};

// The LZW codes of `indices` as a GIF encoder writes them.
inline std::string lzw(const std::vector<uint8_t>& indices, int min_bits, bool clear_when_full = true) {
  const uint32_t clear = 1u << min_bits, end = clear + 1;
  Bits out;
  std::unordered_map<uint32_t, uint32_t> table;
  uint32_t next = end + 1;
  int bits = min_bits + 1;
  auto reset = [&] {
    table.clear();
    next = end + 1;
    bits = min_bits + 1;
  };
  // The decoder makes an entry for each code it reads after the first, one
  // code behind the encoder; the widths follow the encoder's count.
  auto emitted = [&](uint32_t key) {
    if (next < 4096) {
      table[key] = next++;
      if (next > (1u << bits) && bits < 12) ++bits;
    } else if (clear_when_full) {
      out.put(clear, bits);
      reset();
    }
  };
  out.put(clear, bits);
  uint32_t prefix = indices.at(0);
  for (size_t i = 1; i < indices.size(); ++i) {
    uint32_t key = prefix << 8 | indices[i];
    if (auto found = table.find(key); found != table.end()) {
      prefix = found->second;
      continue;
    }
    out.put(prefix, bits);
    emitted(key);
    prefix = indices[i];
  }
  out.put(prefix, bits);
  if (next < 4096 && ++next > (1u << bits) && bits < 12) ++bits;
  out.put(end, bits);
  return out.done();
}

// `data` in sub-blocks of up to 255 bytes and their terminator.
inline std::string blocks(const std::string& data) {
  std::string out;
  for (size_t at = 0; at < data.size(); at += 255) {
    size_t n = std::min<size_t>(255, data.size() - at);
    out += char(n);
    out.append(data, at, n);
  }
  return out + '\0';
}

// A GIF's header, logical screen and a global table of 256 colours:
// colour i is (i, 255 - i, i / 2).
inline std::string header(uint32_t width, uint32_t height) {
  std::string out = "GIF89a" + le16(width) + le16(height) + std::string("\xf7\x00\x00", 3);
  for (int i = 0; i < 256; ++i) out += {char(i), char(255 - i), char(i / 2)};
  return out;
}

struct Frame {
  uint32_t left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  int transparent = -1;
};

// A frame of `indices` (in the order the codes give them) coded at eight
// bits, after its graphic control block.
inline std::string frame(const Frame& f, const std::vector<uint8_t>& indices, bool clear_when_full = true) {
  std::string control = "\x21\xf9\x04" + std::string(1, char(f.transparent >= 0 ? 1 : 0)) + std::string(2, '\0') +
                        char(f.transparent >= 0 ? f.transparent : 0) + std::string(1, '\0');
  return control + "\x2c" + le16(f.left) + le16(f.top) + le16(f.width) + le16(f.height) +
         char(f.interlaced ? 0x40 : 0) + "\x08" + blocks(lzw(indices, 8, clear_when_full));
}

}  // namespace tarnel::platform::linux_desktop::test_gif
