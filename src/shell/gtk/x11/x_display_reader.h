#pragma once
// The pointer and the screen's pixels, read on a connection to the X server
// of our own, apart from GDK's: background threads poll these many times a
// second, and going through the main thread each time would wake it for
// every read. XCB is safe to use from several threads at once, and reports
// an error with the reply of the request that caused it, so a failed read
// never reaches GDK's error handler.
//
// The pointer is asked of the server after it moved or a button changed:
// a second connection of ours listens to the raw input events (XInput 2),
// and its watcher thread, asleep until one arrives, marks the kept answer
// stale. (The events have a connection of their own so that the watcher is
// the only reader of its socket: on the shared one it would wake for every
// reply another thread waits on.) A pointer
// moved without input, by a program that warps it, sends no such event, so
// without input the kept answer is trusted for kPointerRestAge only: a
// resting pointer costs two round trips a second instead of one per read.
#include <atomic>
#include <chrono>
#include <functional>
#include <vector>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "common/callback_list.h"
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
  static constexpr std::chrono::milliseconds kPointerRestAge{500};

  // Connects to the named display; an error when it cannot.
  static Result<std::unique_ptr<XDisplayReader>> open(const std::string& display_name);
  ~XDisplayReader();
  XDisplayReader(const XDisplayReader&) = delete;
  XDisplayReader& operator=(const XDisplayReader&) = delete;

  // From any thread. The pointer: its kept answer while no input arrived
  // since and it is younger than kPointerRestAge, else one request; the
  // others: one request each.
  Result<XPointer> pointer();
  Result<Rgba> pixel(PhysicalPosition at);
  // The rectangle from `at`, cut at the root window's edges.
  Result<Image> image(PhysicalPosition at, PhysicalSize size);
  // Several rectangles, each as image() reads it, asked for together: the
  // requests go out in one write and the thread waits once for the replies.
  // Where the server tells of drawing (the Damage extension), the same
  // rectangles asked for again while nothing was drawn on the screen are
  // answered from the last reading, without a request.
  std::vector<Result<Image>> images(std::span<const PhysicalRect> rects);
  // The batches images() sent to the server so far.
  uint64_t image_batches() const { return image_batches_.load(); }

  // The pixels at `points` as the screen would show them without the
  // top-level window that holds `own`: what lies behind it. Each is read
  // from the window stacked right under it there, whose contents a
  // compositing manager keeps whole in their own storage even where other
  // windows cover them. None where no compositing manager runs (covered
  // parts of a window are then lost), where no window lies under a point
  // (the root's own background is drawn with everything on it), on a
  // window's border, or where it cannot be read. Three round trips (the
  // stacking, the windows under ours, their rows), none while the screen was
  // not drawn since the same points were read.
  std::vector<std::optional<Rgba>> pixels_below(uint32_t own, std::span<const PhysicalPosition> points);
  // The readings pixels_below() sent to the server so far.
  uint64_t below_readings() const { return below_readings_.load(); }
  // At most this many windows under ours are looked at, from the nearest.
  static constexpr size_t kMaxWindowsBelow = 256;

  // The round trips made for the pointer so far.
  uint64_t pointer_queries() const { return pointer_queries_.load(); }
  // Whether input events tell when the pointer must be read again; false
  // where the server lacks XInput 2 (every read is then a request).
  bool watching_input() const { return watch_thread_.joinable(); }
  // Calls `changed` on the watcher thread after input arrived (once for a
  // burst read together), from then on; false without XInput 2. A pointer
  // warped by a program is not told: see kPointerRestAge.
  bool watch_input_changes(std::function<void()> changed);

 private:
  XDisplayReader(xcb_connection_t* connection, uint32_t root, std::optional<PixelFormat> format);

  // The root window's size, read again when a read finds it changed.
  bool read_root_size();
  // Connects for the raw input events and starts the watcher; false when
  // the server cannot send them.
  bool watch_input(const std::string& display_name);
  void watch();
  Result<XPointer> query_pointer();
  // The request area of a rectangle cut at the root window's edges; none
  // when it starts off the screen.
  std::optional<PhysicalRect> clip_to_root(PhysicalPosition at, PhysicalSize size) const;
  // A reply's pixels as RGBA.
  Result<Image> decode_image(std::span<const uint8_t> data, uint16_t w, uint16_t h) const {
    return decode_image(data, w, h, *format_);
  }
  static Result<Image> decode_image(std::span<const uint8_t> data, uint16_t w, uint16_t h, const PixelFormat& f);

  xcb_connection_t* connection_;
  uint32_t root_;
  std::atomic<uint32_t> root_size_{0};  // width << 16 | height
  std::optional<PixelFormat> format_;  // none: the screen is not true-colour

  // The kept pointer: written and read under pointer_mutex_ by the readers;
  // `input_seen_` is raised by the watcher thread and lowered by the reader
  // that then asks the server.
  std::mutex pointer_mutex_;
  std::optional<XPointer> pointer_;
  std::chrono::steady_clock::time_point pointer_read_;
  std::atomic<bool> input_seen_{true};
  std::atomic<bool> watch_lost_{false};  // the event connection broke
  std::atomic<uint64_t> pointer_queries_{0};
  CallbackList watchers_;  // called by the watcher thread
  xcb_connection_t* events_ = nullptr;  // read by the watcher thread only

  // Drawing on the screen: the Damage object on the root window (0: none),
  // created on events_, whose watcher counts its notifies in `drawings_`;
  // a reader that finds the count moved since its last reading empties the
  // damage and reads again (drawn_since). Each reader's last reading is
  // kept under its own mutex.
  bool watch_damage();
  uint32_t damage_ = 0;
  uint8_t damage_event_ = 0;
  std::atomic<uint64_t> drawings_{0};
  static constexpr uint64_t kNeverSeen = ~uint64_t(0);
  // Whether the screen was drawn since the count `seen` (then brought up to date).
  bool drawn_since(uint64_t& seen);
  std::mutex images_mutex_;
  uint64_t images_seen_ = kNeverSeen;  // under images_mutex_
  std::vector<PhysicalRect> kept_rects_;
  std::vector<Result<Image>> kept_images_;
  std::atomic<uint64_t> image_batches_{0};
  std::vector<Result<Image>> read_images(std::span<const PhysicalRect> rects);

  // What pixels_below() needs of the server: the compositing manager's
  // selection (interned at open; 0: unknown), the formats of the screen's
  // true-colour visuals, and, under below_mutex_, the last reading and the
  // top-level window found last for `own`.
  uint32_t compositor_selection_ = 0;
  std::vector<std::pair<uint32_t, PixelFormat>> visual_formats_;
  std::mutex below_mutex_;
  uint64_t below_seen_ = kNeverSeen;
  uint32_t kept_below_own_ = 0;
  std::vector<PhysicalPosition> kept_below_points_;
  std::vector<std::optional<Rgba>> kept_below_;
  std::pair<uint32_t, uint32_t> own_top_{0, 0};  // own -> its child of the root
  std::atomic<uint64_t> below_readings_{0};
  std::vector<std::optional<Rgba>> read_below(uint32_t own, std::span<const PhysicalPosition> points);
  // The child of the root that holds `own` (itself, or the frame a window
  // manager put it in); 0 when it cannot be told.
  uint32_t top_level_of(uint32_t own, std::span<const uint32_t> children);
  int stop_fd_ = -1;  // an eventfd that wakes the watcher to end it
  std::thread watch_thread_;
};

}  // namespace tarnel::shell::gtk
