#pragma once
// The screen's pixels on a Wayland desktop whose compositor copies them for
// its clients (zwlr_screencopy_manager_v1: wlroots compositors): each
// get_pixels() copies the smallest region of each output that holds the
// points (capture_output_region) into a shared-memory buffer of ours and
// reads them from it. Points are in the desktop's logical coordinates, the
// outputs placed as xdg-output says (else as wl_output says).
//
// Bounded: a region is copied whole only up to kMaxRegionPixels, else row by
// row; a buffer the compositor asks for may be at most kMaxBufferBytes; each
// copy waits at most kFrameLimit. An output that draws no frame in that time
// (switched off, or blanked) is asked about again only after
// kQuietOutputRest, its points unread meanwhile, as long as the compositor
// still answers a round trip. A compositor that does not, or misbehaves, is
// dropped: from then on get_dc() answers null, as it does on a desktop that
// cannot copy.
// get_dc() may be called from any thread; a DC is used by one thread.
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/linux/wayland/wayland_connection.h"
#include "platform/screen.h"

struct wl_output;
struct wl_shm;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace tarnel::platform::linux_desktop {

class ScreencopyScreen : public Screen, public std::enable_shared_from_this<ScreencopyScreen> {
 public:
  static constexpr int64_t kMaxRegionPixels = 1 << 20;
  static constexpr size_t kMaxBufferBytes = 64u << 20;
  static constexpr auto kFrameLimit = std::chrono::milliseconds(1000);
  static constexpr auto kQuietOutputRest = std::chrono::seconds(5);
  static constexpr size_t kMaxOutputs = 32;

  // Binds the screen copier, shared memory and the outputs on `connection`;
  // an error when it offers no screen copier or no shared memory.
  static Result<std::shared_ptr<ScreencopyScreen>> create(std::unique_ptr<WaylandConnection> connection);
  ~ScreencopyScreen() override;

  std::unique_ptr<ScreenDc> get_dc() override;
  // The pixels at `points`, CLR_INVALID where none can be read.
  std::vector<ColorRef> read_pixels(std::span<const Point> points);
  // Why the compositor was dropped; empty while it is read.
  std::string error();

  // One output, in the desktop's logical coordinates.
  struct Output {
    ScreencopyScreen* owner = nullptr;
    uint32_t global = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    ScreenRect rect{};           // as last completed
    int32_t x = 0, y = 0;        // what is being said, applied at done
    int32_t width = 0, height = 0;
    int32_t mode_width = 0, mode_height = 0, scale = 1;
    // The compositor took it away; freed before the next reading, never
    // while one runs.
    bool gone = false;
    // It drew no frame for a copy: not asked again before then.
    WaylandConnection::Clock::time_point quiet_until{};
  };

 private:
  explicit ScreencopyScreen(std::unique_ptr<WaylandConnection> connection) : connection_(std::move(connection)) {}
  void add_output_locked(const WaylandGlobal& global);
  // Copies `region` of `output` and reads the points in it into `out`
  // (indices in `which`); false when no frame came in time.
  bool copy_region_locked(const Output& output, const ScreenRect& region, std::span<const Point> points,
                          std::span<const size_t> which, std::vector<ColorRef>& out);
  void let_go_locked();

  std::mutex mutex_;
  // Under mutex_: the connection (null once let go, error_ saying why), the
  // globals bound on it and the outputs.
  std::unique_ptr<WaylandConnection> connection_;
  wl_shm* shm_ = nullptr;
  zwlr_screencopy_manager_v1* manager_ = nullptr;
  zxdg_output_manager_v1* xdg_manager_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
  std::string error_;
};

// The screen of a desktop nothing can see behind the tarnel on (GNOME's
// Wayland session: XWayland's root holds no picture of Wayland windows):
// get_dc() is always null, so nothing reads as the backdrop.
class BlindScreen : public Screen {
 public:
  std::unique_ptr<ScreenDc> get_dc() override { return nullptr; }
};

}  // namespace tarnel::platform::linux_desktop
