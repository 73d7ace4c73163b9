#pragma once
// The pointer and the screen's pixels, read on a connection to the X server
// of our own, apart from GDK's: background threads poll these many times a
// second, and going through the main thread each time would wake it for
// every read. XCB is safe to use from several threads at once, and reports
// an error with the reply of the request that caused it, so a failed read
// never reaches GDK's error handler.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"
#include "shell/geometry.h"
#include "shell/shell.h"

struct xcb_connection_t;

namespace tarnel::shell::gtk {

// How the server lays out one pixel of a ZPixmap image of the root window.
struct PixelFormat {
  uint8_t bits_per_pixel = 32;
  bool lsb_first = true;  // image byte order
  uint32_t red_mask = 0xff0000, green_mask = 0x00ff00, blue_mask = 0x0000ff;
};

// One pixel's colour from the image bytes; an error when the format is not
// a true-colour one that this reader knows (8 bits a pixel or fewer, or a
// mask that is empty).
Result<Rgba> decode_pixel(std::span<const uint8_t> data, const PixelFormat& format);

struct XPointer {
  PhysicalPosition position;  // root coordinates: physical pixels
  bool left_button = false;
};

class XDisplayReader {
 public:
  // Connects to the named display; an error when it cannot.
  static Result<std::unique_ptr<XDisplayReader>> open(const std::string& display_name);
  ~XDisplayReader();
  XDisplayReader(const XDisplayReader&) = delete;
  XDisplayReader& operator=(const XDisplayReader&) = delete;

  // One request each, from any thread.
  Result<XPointer> pointer();
  Result<Rgba> pixel(PhysicalPosition at);
  // The rectangle from `at`, cut at the root window's edges.
  Result<Image> image(PhysicalPosition at, PhysicalSize size);

 private:
  XDisplayReader(xcb_connection_t* connection, uint32_t root, std::optional<PixelFormat> format);

  // The root window's size, read again when a read finds it changed.
  bool read_root_size();

  xcb_connection_t* connection_;
  uint32_t root_;
  std::atomic<uint32_t> root_size_{0};  // width << 16 | height
  std::optional<PixelFormat> format_;  // none: the screen is not true-colour
};

}  // namespace tarnel::shell::gtk
