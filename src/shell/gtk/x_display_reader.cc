#include "shell/gtk/x_display_reader.h"

#include <xcb/xcb.h>

#include <bit>
#include <cstdlib>

#include <fmt/format.h>

namespace tarnel::shell::gtk {

namespace {

// A colour channel under its mask, widened or narrowed to 8 bits.
uint8_t channel(uint32_t value, uint32_t mask) {
  uint32_t v = (value & mask) >> std::countr_zero(mask);
  int width = std::popcount(mask);
  if (width >= 8) return uint8_t(v >> (width - 8));
  return uint8_t(v * 255 / ((1u << width) - 1));
}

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
    uint32_t byte = data[f.lsb_first ? i : n - 1 - i];
    value |= byte << (8 * i);
  }
  return Rgba{channel(value, f.red_mask), channel(value, f.green_mask), channel(value, f.blue_mask), 255};
}

Result<std::unique_ptr<XDisplayReader>> XDisplayReader::open(const std::string& display_name) {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
  if (int err = xcb_connection_has_error(c)) {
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
    std::free(error);
    return fail("the pointer cannot be read");
  }
  XPointer out{{reply->root_x, reply->root_y}, (reply->mask & XCB_KEY_BUT_MASK_BUTTON_1) != 0};
  std::free(reply);
  return out;
}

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

}  // namespace tarnel::shell::gtk
