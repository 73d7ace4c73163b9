/*
 * Reads the pointer and the pixels of an X root window over an XCB connection that the reader owns
 * until its destructor. open() picks the screen and works out its pixel format once; without a
 * format pixel() and image() refuse, while pointer() still works. Colours go through
 * decode_pixel(), except that image() copies one 32-bit layout directly. Each read waits for its
 * reply on the calling thread and then frees it. After construction only root_size_ changes, an
 * atomic that image() fills through read_root_size().
 */
#include "shell/gtk/x_display_reader.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

#include <fmt/format.h>

namespace tarnel::shell::gtk {

namespace {

// A colour channel under its mask, widened or narrowed to 8 bits.
uint8_t channel(uint32_t value, uint32_t mask) {
  // The mask must not be empty: the shift would then be by 32, which is undefined, and the
  // division below by zero. decode_pixel() refuses such masks first.
  uint32_t v = (value & mask) >> std::countr_zero(mask);
  int width = std::popcount(mask);
  if (width >= 8) return uint8_t(v >> (width - 8));
  // Scales so that the largest value becomes 255: six bits of green give 63 * 255 / 63 = 255,
  // where a shift left by two would stop at 252.
  return uint8_t(v * 255 / ((1u << width) - 1));
}

// Joins two tables of the server: the pixmap format with the root's depth gives the bits per
// pixel, the visual with the root's id gives the masks. Either one missing means no format.
std::optional<PixelFormat> root_format(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  PixelFormat f;
  f.lsb_first = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
  bool bpp_known = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
    if (it.data->depth == screen->root_depth) {
      f.bits_per_pixel = it.data->bits_per_pixel;
      bpp_known = true;
    }
  if (!bpp_known) return std::nullopt;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
      if (v.data->visual_id == screen->root_visual) {
        if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR && v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
          return std::nullopt;
        f.red_mask = v.data->red_mask;
        f.green_mask = v.data->green_mask;
        f.blue_mask = v.data->blue_mask;
        return f;
      }
  return std::nullopt;
}

}  // namespace

Result<Rgba> decode_pixel(std::span<const uint8_t> data, const PixelFormat& f) {
  if (f.bits_per_pixel <= 8 || f.bits_per_pixel > 32 || f.bits_per_pixel % 8 != 0)
    return fail(fmt::format("{} bits a pixel are not read", f.bits_per_pixel));
  if (!f.red_mask || !f.green_mask || !f.blue_mask) return fail("the pixel format has an empty colour mask");
  size_t n = f.bits_per_pixel / 8;
  if (data.size() < n) return fail("the image holds no whole pixel");
  uint32_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    // Byte i of the value has weight 256^i, so the other byte order is read from the end: with
    // four bytes, i = 0 takes data[3].
    uint32_t byte = data[f.lsb_first ? i : n - 1 - i];
    value |= byte << (8 * i);
  }
  return Rgba{channel(value, f.red_mask), channel(value, f.green_mask), channel(value, f.blue_mask), 255};
}

Result<std::unique_ptr<XDisplayReader>> XDisplayReader::open(const std::string& display_name) {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
  if (int err = xcb_connection_has_error(c)) {
    // XCB hands back a connection object even when connecting failed, and it has to be released
    // all the same.
    xcb_disconnect(c);
    return fail(fmt::format("cannot connect to the X display {} (xcb error {})", display_name, err));
  }
  const xcb_setup_t* setup = xcb_get_setup(c);
  auto it = xcb_setup_roots_iterator(setup);
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return fail("the X display has no such screen");
  }
  return std::unique_ptr<XDisplayReader>(new XDisplayReader(c, it.data->root, root_format(setup, it.data)));
}

XDisplayReader::XDisplayReader(xcb_connection_t* connection, uint32_t root, std::optional<PixelFormat> format)
    : connection_(connection), root_(root), format_(format) {}

XDisplayReader::~XDisplayReader() { xcb_disconnect(connection_); }

Result<XPointer> XDisplayReader::pointer() {
  xcb_generic_error_t* error = nullptr;
  auto* reply = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, root_), &error);
  if (!reply) {
    // When the connection itself broke there is no reply and no error either; error is then still
    // null, which free() accepts.
    std::free(error);
    return fail("the pointer cannot be read");
  }
  XPointer out{{reply->root_x, reply->root_y}, (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0};
  std::free(reply);
  return out;
}

// Fetches an image of one pixel. The request carries signed 16-bit coordinates, hence the range
// check before the casts: an x of 65536 would otherwise turn into 0 and read the wrong pixel.
Result<Rgba> XDisplayReader::pixel(PhysicalPosition at) {
  if (!format_) return fail("the screen's pixels are not true-colour");
  // Outside the root window the server answers with an error reply.
  if (at.x < INT16_MIN || at.x > INT16_MAX || at.y < INT16_MIN || at.y > INT16_MAX) return fail("off the screen");
  xcb_generic_error_t* error = nullptr;
  auto* reply = xcb_get_image_reply(
      connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(at.x), int16_t(at.y), 1, 1, ~0u),
      &error);
  if (!reply) {
    std::free(error);
    return fail("the pixel cannot be read");
  }
  auto pixel = decode_pixel({xcb_get_image_data(reply), size_t(xcb_get_image_data_length(reply))}, *format_);
  std::free(reply);
  return pixel;
}

bool XDisplayReader::read_root_size() {
  xcb_generic_error_t* error = nullptr;
  auto* reply = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, root_), &error);
  if (!reply) {
    std::free(error);
    return false;
  }
  // Both sides are stored in one atomic, so another thread cannot see a new width with an old
  // height. 320 by 200 is kept as 320 * 65536 + 200 = 20971720; zero means not read yet.
  root_size_ = uint32_t(reply->width) << 16 | reply->height;
  std::free(reply);
  return true;
}

Result<Image> XDisplayReader::image(PhysicalPosition at, PhysicalSize size) {
  if (!format_) return fail("the screen's pixels are not true-colour");
  if (size.width == 0 || size.height == 0) return fail("an empty rectangle");
  // A rectangle that reaches past the root window is refused by the server:
  // cut it first, and once more after the screen changed size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The first attempt trusts the remembered size and asks the server only when there is none;
    // the second one always asks again.
    if ((attempt > 0 || root_size_ == 0) && !read_root_size()) return fail("the screen's size cannot be read");
    uint32_t packed = root_size_;
    int64_t root_w = packed >> 16, root_h = packed & 0xffff;
    if (at.x < 0 || at.y < 0 || at.x >= root_w || at.y >= root_h) {
      // The remembered size may be out of date and the screen larger by now, so only a fresh size
      // can settle this.
      if (attempt == 0) continue;
      return fail("off the screen");
    }
    // At x = 300 on a root 320 wide, a width of 2048 is cut to 20. The root's sides fit 16 bits,
    // so the result does too.
    auto w = uint16_t(std::min<int64_t>(size.width, root_w - at.x));
    auto h = uint16_t(std::min<int64_t>(size.height, root_h - at.y));
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(at.x), int16_t(at.y), w, h, ~0u),
        &error);
    if (!reply) {
      std::free(error);
      continue;
    }
    std::span<const uint8_t> data(xcb_get_image_data(reply), size_t(xcb_get_image_data_length(reply)));
    // Rows are padded to the server's scanline unit.
    size_t bytes = format_->bits_per_pixel / 8;
    // The row length, padding included, is taken from the data: five pixels of 24 bits need 15
    // bytes, but padded to 32 bits a row takes 16.
    size_t stride = h ? data.size() / h : 0;
    Image out{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    Result<Image> result = out;
    const auto& f = *format_;
    bool common = f.bits_per_pixel == 32 && f.lsb_first && f.red_mask == 0xff0000 && f.green_mask == 0xff00 &&
                  f.blue_mask == 0xff && stride >= size_t(w) * 4;
    for (size_t y = 0; y < h && common; ++y)  // the usual layout, B G R X in memory
      for (size_t x = 0; x < w; ++x) {
        const uint8_t* in = &data[y * stride + x * 4];
        uint8_t* px = &result->rgba[(y * w + x) * 4];
        px[0] = in[2], px[1] = in[1], px[2] = in[0], px[3] = 255;
      }
    // A break below leaves only the row; the failed result then ends this outer loop, so the reply
    // is still freed before returning.
    for (size_t y = 0; y < h && !common && result; ++y)
      for (size_t x = 0; x < w; ++x) {
        size_t offset = y * stride + x * bytes;
        if (offset + bytes > data.size()) {
          result = fail("the image is shorter than its size");
          break;
        }
        auto c = decode_pixel(data.subspan(offset, bytes), *format_);
        if (!c) {
          result = fail(c.error());
          break;
        }
        auto* px = &result->rgba[(y * w + x) * 4];
        px[0] = c->r, px[1] = c->g, px[2] = c->b, px[3] = 255;
      }
    std::free(reply);
    return result;
  }
  return fail("the screen's pixels cannot be read");
}

}  // namespace tarnel::shell::gtk
