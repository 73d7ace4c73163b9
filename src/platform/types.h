#pragma once
// Plain values that cross the platform seam: handles, points and rectangles
// in physical screen pixels, and the few Windows constants the callers pass.
#include <cstdint>

namespace tarnel::platform {

// A window handle (HWND on Windows, a window id elsewhere). 0 is none.
using Hwnd = uint64_t;
// A monitor handle (HMONITOR). 0 is none.
using Hmonitor = uint64_t;

struct Point {
  int32_t x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

// left/top inclusive, right/bottom exclusive.
struct ScreenRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const ScreenRect&) const = default;
  int32_t width() const { return right - left; }
  int32_t height() const { return bottom - top; }
  bool contains(Point p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
  bool empty() const { return right <= left || bottom <= top; }
};

// Extended window styles.
inline constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr uint32_t WS_EX_TRANSPARENT = 0x00000020;
inline constexpr uint32_t WS_EX_TOOLWINDOW = 0x00000080;

// SetWindowPos insert-after values and flags.
enum class InsertAfter { Top, Bottom, Topmost, NoTopmost };
inline constexpr uint32_t SWP_NOSIZE = 0x0001;
inline constexpr uint32_t SWP_NOMOVE = 0x0002;
inline constexpr uint32_t SWP_NOACTIVATE = 0x0010;

// Window messages the tarnel's subclass handles, and those it passes on.
inline constexpr uint32_t WM_SETTINGCHANGE = 0x001A;
inline constexpr uint32_t SPI_SETWORKAREA = 0x002F;
inline constexpr uint32_t WM_DISPLAYCHANGE = 0x007E;
inline constexpr uint32_t WM_DPICHANGED = 0x02E0;
inline constexpr uint32_t WM_APP = 0x8000;

// Virtual keys.
inline constexpr int VK_LBUTTON = 0x01;

// COLORREF is 0x00BBGGRR; CLR_INVALID marks a failed read.
using ColorRef = uint32_t;
inline constexpr ColorRef CLR_INVALID = 0xFFFFFFFF;
inline constexpr ColorRef rgb(uint8_t r, uint8_t g, uint8_t b) {
  return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16);
}
inline constexpr uint8_t red_of(ColorRef c) { return c & 0xFF; }
inline constexpr uint8_t green_of(ColorRef c) { return (c >> 8) & 0xFF; }
inline constexpr uint8_t blue_of(ColorRef c) { return (c >> 16) & 0xFF; }

}  // namespace tarnel::platform
