#pragma once
// Album art from another program, made into one still picture of bounded
// size before anything of it reaches the page: the first frame of a PNG,
// JPEG, GIF, WebP or BMP, decoded whole within a pixel budget, averaged down
// to what the views draw, and encoded afresh: a photo (opaque, of more
// colours than a palette holds) as a JPEG, a fifth of its PNG's size;
// flat art and anything transparent as an exact PNG. No animation, no
// second frame and no byte of the player's reaches the web engine's
// decoders, and the label the page gets names what the bytes are.
//
// What merely begins like a picture ("BM" text, a header alone, a file cut
// short inside its first frame, a GIF of invalid codes) is refused, and so
// is a picture or frame whose header claims more pixels than
// kMaxPicturePixels, before a pixel of it is allocated. Reading stops after
// the first frame: an animation's later frames are neither decoded nor
// kept, however many there are.
//
// Each format goes to its own decoder (picture_decoders.h): libpng, libjpeg,
// libwebp, a GIF decoder of our own, and gdk-pixbuf's BMP loader. A
// decoder that holds the whole first frame (an interlaced PNG, a GIF, an
// animated WebP, a BMP) holds at most the budget's 36 MB; the memory a large
// picture took is handed back to the system once it is made (malloc_trim),
// as glibc would keep it for the process. Safe to call from any thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

// 3000 x 3000 is the largest cover the music stores deliver; at 4 bytes a
// pixel that is 36 MB. A budget in pixels rather than sides lets a wide
// picture of the same area through.
inline constexpr uint64_t kMaxPicturePixels = 3000u * 3000u;
// What a decoder is handed at most; the readers and fetchers of art take no
// more either.
inline constexpr size_t kMaxPictureBytes = 16u << 20;
// The largest art the page draws is the quick menu's media card, 108 CSS
// pixels square (a 128-pixel block less its padding); three device pixels
// to a CSS pixel serves the densest screens.
inline constexpr uint32_t kMaxStillSide = 324;

struct PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
  bool operator==(const PictureSize&) const = default;
};

struct StillPicture {
  PictureSize source;  // the first frame's picture as the bytes hold it
  PictureSize size;    // as encoded: within kMaxStillSide, proportions kept
  std::string mime;    // "image/png" or "image/jpeg"
  std::vector<uint8_t> bytes;
};

// The first frame of `bytes` as a fresh PNG or JPEG; an error when the
// bytes are not a whole first frame of a PNG, JPEG, GIF, WebP or BMP, or
// are past either bound.
Result<StillPicture> still_picture(std::span<const uint8_t> bytes);

}  // namespace tarnel::platform::linux_desktop
