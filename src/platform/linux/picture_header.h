#pragma once
// Whether bytes from another program are a picture the page can show: PNG,
// JPEG, GIF, WebP or BMP, as a decoder reads their header, not as their
// first bytes look. Text that merely begins "BM" or "GIF89a" is no picture.
//
// PNG, JPEG, GIF and BMP are read by gdk-pixbuf's own loader for that one
// format (the toolkit maps it already; no other format's loader is asked):
// the loader must report the picture's size, and stops there, before it
// allocates a pixel. A GIF's size comes from its first seven bytes, which
// any text has, so a GIF must also reach its first frame's description
// with a colour table; that allocates the canvas, so a canvas past
// kMaxGifCheckPixels is refused rather than checked. Debian installs no WebP
// loader by default: a WebP's RIFF chunks and its bitstream's own header
// (key frame and start code, or the lossless signature) are checked here.
//
// At most kMaxPictureHeaderBytes are fed to a loader: a header that needs
// more is refused. Safe to call from any thread.
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

// What a header may take before the picture's size: a JPEG's metadata
// segments and a PNG's chunks before its pixels come first.
inline constexpr size_t kMaxPictureHeaderBytes = 1u << 20;
// A GIF's canvas is allocated and filled before its first frame is known
// to be there: 16 MiB at this size, a quarter of a second here.
inline constexpr uint64_t kMaxGifCheckPixels = 2048u * 2048u;

struct PictureSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The size a decoder reads from the header; an error when the bytes are no
// PNG, JPEG, GIF, WebP or BMP it takes for one.
Result<PictureSize> picture_size(std::span<const uint8_t> bytes);

}  // namespace tarnel::platform::linux_desktop
