#pragma once
// A window whose X window covers only the box around its input shape.
//
// Through GNOME's XWayland (mutter 43), an X window takes the pointer over
// its whole rectangle whatever its input shape, and the X server drops a
// click that falls off the shape: the window below never gets it. So there
// the tarnel's X window is cut down to the box around its input shape, while
// the web view inside keeps the full window's size at a negative offset: the
// page is not laid out again and everything stays on the screen where it
// was. The rest of the program still sees the full window: its place and
// size answer for the full window, never for the box.
//
// The box grows at once to the whole window when the shape reaches past it
// (a view that opens draws larger on its next frames, before the shape that
// follows them arrives here), by a little when the shape grows a little,
// and shrinks to the shape's box only once the shape has held still for
// kSettle.
//
// Main thread only: a plain value its window owns. Logical pixels.
#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

namespace tarnel::shell::gtk {

struct CropRect {
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const CropRect&) const = default;
};

class WindowCrop {
 public:
  static constexpr std::chrono::milliseconds kSettle{250};
  // How far past the box a shape may grow and take only the room around it.
  static constexpr int kSlack = 16;

  // After each change: when it returns true, the box changed and the
  // display is asked for window_rect() now; while settled() is false,
  // settle() is called once the shape has held still.

  // The full window's size.
  bool resize(int width, int height);
  // The full window's top-left corner on the screen.
  void move(int x, int y) { origin_ = {x, y}; }
  // The input shape, relative to the full window; none: the whole window
  // takes the pointer. An empty shape keeps one pixel at the top centre
  // (an X window cannot be empty).
  bool shape(std::optional<std::vector<CropRect>> rects);
  // Whether the box is the shape's box.
  bool settled() const { return tight() == box_; }
  // The shape held still: the box shrinks to it. True when it changed.
  bool settle();

  // The box relative to the full window, and the X window's rectangle on
  // the screen (the box at the full window's place).
  const CropRect& box() const { return box_; }
  CropRect window_rect() const;
  std::array<int, 2> window_origin() const { return origin_; }
  int full_width() const { return full_w_; }
  int full_height() const { return full_h_; }

  // The display was asked for window_rect(): remembered, so that a place
  // it tells later, while it carries out this or an earlier request, is read
  // as the full window's place it was asked for.
  void asked();
  // The full window's top-left for the X window's rectangle as the display
  // tells it: the place a remembered request asked for when it is that one,
  // else (the window manager placed the window itself) that rectangle less
  // the offset of the box it has the size of.
  std::array<int, 2> origin_of(const CropRect& shown) const;
  // The display placed the window itself (where it was asked for none):
  // the full window is there from now on.
  void placed_by_display(const CropRect& shown);

 private:
  // The shape's box within the full window.
  CropRect tight() const;
  CropRect clamped(CropRect r) const;
  bool contains(const CropRect& outer, const CropRect& inner) const;

  int full_w_ = 1, full_h_ = 1;
  std::array<int, 2> origin_{0, 0};
  std::optional<std::vector<CropRect>> shape_;
  CropRect box_{0, 0, 1, 1};
  struct Request {
    CropRect shown;
    std::array<int, 2> origin;
  };
  // The latest requests, newest last: a display carries them out in order,
  // and a window manager may take a while (one opening view asks for a
  // new height, a new place and a new box at once).
  static constexpr size_t kRequestsKept = 8;
  std::vector<Request> requests_;
};

}  // namespace tarnel::shell::gtk
