/*
 * Reads the colours of screen points from a Wayland compositor by copying regions of its outputs
 * into shared memory. ScreencopyDc passes points to read_pixels, which takes in pending events,
 * removes outputs that went away, gives each point to an output and has copy_region_locked pick
 * the pixels out of each copied buffer. The state is guarded by mutex_, which stays held through
 * the waits; functions ending in _locked expect it held. Once the connection fails, let_go_locked
 * frees everything and later reads give CLR_INVALID.
 */
#include "platform/linux/wayland/screencopy_screen.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <wayland-client.h>

#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr const char* kCopierInterface = "zwlr_screencopy_manager_v1";

// The 32-bit formats read here, by where red sits in memory (little-endian).
enum class Layout { Bgra, Rgba, Unknown };
// The format names run from the high byte down, so ARGB8888 lies in memory as B, G, R, A. The X
// formats share a layout with the A ones because the fourth byte is not used.
Layout layout_of(uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_ARGB8888:
    case WL_SHM_FORMAT_XRGB8888: return Layout::Bgra;
    case WL_SHM_FORMAT_ABGR8888:
    case WL_SHM_FORMAT_XBGR8888: return Layout::Rgba;
    default: return Layout::Unknown;
  }
}

// What the compositor said of one copy.
struct Frame {
  bool described = false, ready = false, failed = false;
  uint32_t format = 0, width = 0, height = 0, stride = 0, flags = 0;
};

// The callbacks only note what arrived; copy_region_locked waits on the flags they set. The last
// three events belong to later versions than the 1 bound in create, but libwayland aborts on an
// event whose handler is null, so their slots are filled.
const zwlr_screencopy_frame_v1_listener kFrameListener = {
    .buffer =
        [](void* data, zwlr_screencopy_frame_v1*, uint32_t format, uint32_t width, uint32_t height, uint32_t stride) {
          auto* f = static_cast<Frame*>(data);
          f->described = true;
          f->format = format;
          f->width = width;
          f->height = height;
          f->stride = stride;
        },
    .flags = [](void* data, zwlr_screencopy_frame_v1*, uint32_t flags) { static_cast<Frame*>(data)->flags = flags; },
    .ready = [](void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t,
                uint32_t) { static_cast<Frame*>(data)->ready = true; },
    .failed = [](void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; },
    .damage = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {},
    .linux_dmabuf = [](void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {},
    .buffer_done = [](void*, zwlr_screencopy_frame_v1*) {},
};

using Output = ScreencopyScreen::Output;

// Without xdg-output: the output's place and its current mode over its scale.
void place_from_wl_output(Output& o) {
  if (o.xdg) return;
  // A scale below 1 counts as 1, which keeps the division defined. A 3840x2160 mode at scale 2,
  // placed at (1920, 0), gives the rectangle 1920, 0, 3840, 1080.
  int32_t scale = std::max(o.scale, 1);
  o.rect = {o.x, o.y, o.x + o.mode_width / scale, o.y + o.mode_height / scale};
}

const wl_output_listener kOutputListener = {
    .geometry =
        [](void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t, const char*, const char*, int32_t) {
          auto* o = static_cast<Output*>(data);
          // The xdg-output listener writes the same x and y, and its logical position must not be
          // overwritten here.
          if (o->xdg) return;
          o->x = x;
          o->y = y;
        },
    .mode =
        [](void* data, wl_output*, uint32_t flags, int32_t width, int32_t height, int32_t) {
          auto* o = static_cast<Output*>(data);
          if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
          o->mode_width = width;
          o->mode_height = height;
        },
    .done = [](void* data, wl_output*) { place_from_wl_output(*static_cast<Output*>(data)); },
    .scale = [](void* data, wl_output*, int32_t factor) { static_cast<Output*>(data)->scale = factor; },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener kXdgOutputListener = {
    .logical_position =
        [](void* data, zxdg_output_v1*, int32_t x, int32_t y) {
          auto* o = static_cast<Output*>(data);
          o->x = x;
          o->y = y;
        },
    .logical_size =
        [](void* data, zxdg_output_v1*, int32_t width, int32_t height) {
          auto* o = static_cast<Output*>(data);
          o->width = width;
          o->height = height;
        },
    .done =
        [](void* data, zxdg_output_v1*) {
          auto* o = static_cast<Output*>(data);
          // Position and size arrive as separate events, so the rectangle is replaced only once
          // the set is complete.
          o->rect = {o->x, o->y, o->x + o->width, o->y + o->height};
        },
    .name = [](void*, zxdg_output_v1*, const char*) {},
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

// A buffer in shared memory, unmapped and closed with the object.
struct ShmBuffer {
  int fd = -1;
  uint8_t* data = nullptr;
  size_t size = 0;
  wl_buffer* buffer = nullptr;
  // Also cleans up after a make() that stopped halfway: members still at their initial values are
  // skipped. This is why make() stores the mapping in data only after ruling out MAP_FAILED, which
  // is not null.
  ~ShmBuffer() {
    if (buffer) wl_buffer_destroy(buffer);
    if (data) munmap(data, size);
    if (fd >= 0) close(fd);
  }
  bool make(wl_shm* shm, const Frame& f) {
    size = size_t(f.stride) * f.height;
    fd = memfd_create("tarnel-backdrop", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(size)) != 0) return false;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return false;
    data = static_cast<uint8_t*>(p);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(size));
    buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(f.width), int32_t(f.height), int32_t(f.stride), f.format);
    wl_shm_pool_destroy(pool);  // the buffer keeps what it needs
    return buffer != nullptr;
  }
};

}  // namespace

// Shares ownership of the screen, so the screen lives as long as any context handed out. No pixels
// are kept: each call reads anew.
class ScreencopyDc : public ScreenDc {
 public:
  explicit ScreencopyDc(std::shared_ptr<ScreencopyScreen> screen) : screen_(std::move(screen)) {}
  ColorRef get_pixel(int32_t x, int32_t y) override {
    Point p{x, y};
    return screen_->read_pixels({&p, 1}).front();
  }
  std::vector<ColorRef> get_pixels(std::span<const Point> points) override { return screen_->read_pixels(points); }

 private:
  std::shared_ptr<ScreencopyScreen> screen_;
};

Result<std::shared_ptr<ScreencopyScreen>> ScreencopyScreen::create(std::unique_ptr<WaylandConnection> connection) {
  const WaylandGlobal* copier = connection->find(kCopierInterface);
  if (!copier) return fail(std::string("the compositor offers no ") + kCopierInterface);
  const WaylandGlobal* shm = connection->find("wl_shm");
  if (!shm) return fail("the compositor offers no wl_shm");
  std::shared_ptr<ScreencopyScreen> s(new ScreencopyScreen(std::move(connection)));
  // Declared after s, so on a failed return the mutex is released before the screen's destructor
  // locks it.
  std::lock_guard lock(s->mutex_);
  auto& c = *s->connection_;
  s->manager_ = static_cast<zwlr_screencopy_manager_v1*>(c.bind(*copier, &zwlr_screencopy_manager_v1_interface, 1));
  s->shm_ = static_cast<wl_shm*>(c.bind(*shm, &wl_shm_interface, 1));
  if (const WaylandGlobal* xdg = c.find("zxdg_output_manager_v1"))
    s->xdg_manager_ = static_cast<zxdg_output_manager_v1*>(c.bind(*xdg, &zxdg_output_manager_v1_interface, 1));
  // The xdg manager must be bound before this loop, since add_output_locked asks it for each
  // output's logical place.
  for (const auto& g : c.globals())
    if (g.interface == "wl_output") s->add_output_locked(g);
  // Called while events are read, which is always under mutex_.
  c.on_global_change([self = s.get()](const WaylandGlobal& g, bool added) {
    if (g.interface != "wl_output") return;
    if (added) return self->add_output_locked(g);
    // Only marked here. read_pixels removes it later, before it starts to use indexes into
    // outputs_.
    for (auto& o : self->outputs_)
      if (o->global == g.name) o->gone = true;
  });
  // Waits for the events of the outputs bound above, so the first read can already place its
  // points.
  if (!c.roundtrip(WaylandConnection::Clock::now() + WaylandConnection::kAnswerLimit))
    return fail(c.error());
  return s;
}

ScreencopyScreen::~ScreencopyScreen() {
  std::lock_guard lock(mutex_);
  if (connection_) connection_->drop("closed");
  let_go_locked();
}

void ScreencopyScreen::add_output_locked(const WaylandGlobal& global) {
  if (outputs_.size() >= kMaxOutputs) return;
  // Held by pointer because the listeners keep this address, which must not change when outputs_
  // grows or loses an element.
  auto o = std::make_unique<Output>();
  o->owner = this;
  o->global = global.name;
  // Version 2 is the first with the scale and done events; without xdg-output, done is what sets
  // the rectangle.
  o->output = static_cast<wl_output*>(connection_->bind(global, &wl_output_interface, 2));
  wl_output_add_listener(o->output, &kOutputListener, o.get());
  if (xdg_manager_) {
    o->xdg = zxdg_output_manager_v1_get_xdg_output(xdg_manager_, o->output);
    zxdg_output_v1_add_listener(o->xdg, &kXdgOutputListener, o.get());
  }
  outputs_.push_back(std::move(o));
}

// The proxies are destroyed before the connection they belong to, and its error text is saved
// first for error() to report. A second call finds no connection and does nothing; the screen does
// not reconnect.
void ScreencopyScreen::let_go_locked() {
  if (!connection_) return;
  error_ = connection_->error();
  for (auto& o : outputs_) {
    if (o->xdg) zxdg_output_v1_destroy(o->xdg);
    wl_output_destroy(o->output);
  }
  outputs_.clear();
  if (xdg_manager_) zxdg_output_manager_v1_destroy(xdg_manager_);
  if (manager_) zwlr_screencopy_manager_v1_destroy(manager_);
  if (shm_) wl_shm_destroy(shm_);
  xdg_manager_ = nullptr;
  manager_ = nullptr;
  shm_ = nullptr;
  connection_.reset();
}

std::unique_ptr<ScreenDc> ScreencopyScreen::get_dc() {
  std::lock_guard lock(mutex_);
  if (!connection_) return nullptr;
  return std::make_unique<ScreencopyDc>(shared_from_this());
}

std::string ScreencopyScreen::error() {
  std::lock_guard lock(mutex_);
  return connection_ ? connection_->error() : error_;
}

std::vector<ColorRef> ScreencopyScreen::read_pixels(std::span<const Point> points) {
  // Points on no output, and those whose copy fails, keep this value. Results stay in the order of
  // the points.
  std::vector<ColorRef> out(points.size(), CLR_INVALID);
  std::lock_guard lock(mutex_);
  if (!connection_) return out;
  if (!connection_->dispatch_arrived()) {  // outputs that came or went
    let_go_locked();
    return out;
  }
  std::erase_if(outputs_, [](const std::unique_ptr<Output>& o) {
    if (!o->gone) return false;
    if (o->xdg) zxdg_output_v1_destroy(o->xdg);
    wl_output_destroy(o->output);
    return true;
  });
  // Each point goes to the first output that holds it and draws: a switched
  // off output may keep its place over another's.
  auto now = WaylandConnection::Clock::now();
  // For each output, the indexes of its points. The positions hold through the waits below because
  // events only append outputs or mark them gone.
  std::vector<std::vector<size_t>> on(outputs_.size());
  for (size_t i = 0; i < points.size(); ++i)
    for (size_t k = 0; k < outputs_.size(); ++k)
      if (now >= outputs_[k]->quiet_until && outputs_[k]->rect.contains(points[i])) {
        on[k].push_back(i);
        break;
      }
  // Outputs that come during a copy are added at the end and have no points.
  for (size_t k = 0; k < on.size(); ++k) {
    if (on[k].empty()) continue;
    // Starts inside out so that the first point sets all four sides; right and bottom are
    // exclusive. Points (10, 5) and (20, 8) give 10, 5, 21, 9, which is 11 by 4 pixels.
    ScreenRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (size_t i : on[k]) {
      box.left = std::min(box.left, points[i].x);
      box.top = std::min(box.top, points[i].y);
      box.right = std::max(box.right, points[i].x + 1);
      box.bottom = std::max(box.bottom, points[i].y + 1);
    }
    std::vector<std::pair<ScreenRect, std::vector<size_t>>> regions;
    if (int64_t(box.width()) * (box.bottom - box.top) <= kMaxRegionPixels) {
      regions.push_back({box, on[k]});
    } else {
      // Too large at once: a region for each row of points.
      std::map<int32_t, std::vector<size_t>> rows;
      for (size_t i : on[k]) rows[points[i].y].push_back(i);
      for (auto& [y, which] : rows) {
        ScreenRect row{INT32_MAX, y, INT32_MIN, y + 1};
        for (size_t i : which) {
          row.left = std::min(row.left, points[i].x);
          row.right = std::max(row.right, points[i].x + 1);
        }
        regions.push_back({row, std::move(which)});
      }
    }
    for (auto& [region, which] : regions) {
      if (copy_region_locked(*outputs_[k], region, points, which, out)) continue;
      // No frame: a compositor that still answers has an output that draws
      // none now; one that does not answer is gone.
      if (!connection_->roundtrip(WaylandConnection::Clock::now() + WaylandConnection::kAnswerLimit)) {
        let_go_locked();
        return out;
      }
      // The output's remaining regions are skipped and their points stay CLR_INVALID. Until the
      // rest is over, later reads offer such points to the other outputs that hold them.
      outputs_[k]->quiet_until = WaylandConnection::Clock::now() + kQuietOutputRest;
      break;
    }
  }
  return out;
}

// The compositor first describes the buffer it needs, is then given one of that shape to fill, and
// reports when it is ready; one deadline covers both waits. False means a wait ended without an
// answer. A refusal, an unusable description or a failed allocation returns true and leaves out as
// it was.
bool ScreencopyScreen::copy_region_locked(const Output& output, const ScreenRect& region,
                                          std::span<const Point> points, std::span<const size_t> which,
                                          std::vector<ColorRef>& out) {
  auto deadline = WaylandConnection::Clock::now() + kFrameLimit;
  Frame f;
  // The 0 leaves the pointer out of the picture. The region is sent relative to its output: left
  // 1930 on an output that starts at 1920 becomes 10.
  auto* frame = zwlr_screencopy_manager_v1_capture_output_region(manager_, 0, output.output,
                                                                  region.left - output.rect.left,
                                                                  region.top - output.rect.top, region.width(),
                                                                  region.bottom - region.top);
  zwlr_screencopy_frame_v1_add_listener(frame, &kFrameListener, &f);
  // The listener writes to f on this stack, so the frame must be destroyed on every way out.
  struct FrameEnd {
    zwlr_screencopy_frame_v1* frame;
    ~FrameEnd() { zwlr_screencopy_frame_v1_destroy(frame); }
  } end{frame};
  if (!connection_->dispatch_until([&] { return f.described || f.failed; }, deadline)) return false;
  if (f.failed) return true;  // answered: these pixels cannot be read now
  Layout layout = layout_of(f.format);
  // The stride test makes sure a row holds width pixels of four bytes; dividing avoids an overflow
  // of width * 4. The zero tests keep the upper bounds of the clamps below from going negative.
  if (layout == Layout::Unknown || f.width == 0 || f.height == 0 || f.stride / 4 < f.width ||
      size_t(f.stride) * f.height > kMaxBufferBytes)
    return true;
  ShmBuffer buffer;
  if (!buffer.make(shm_, f)) return true;
  zwlr_screencopy_frame_v1_copy(frame, buffer.buffer);
  if (!connection_->dispatch_until([&] { return f.ready || f.failed; }, deadline)) return false;
  if (f.failed) return true;
  // The buffer may hold more pixels than the region has logical ones (a
  // scaled output).
  int64_t w = region.width(), h = region.bottom - region.top;
  for (size_t i : which) {
    // In a region 10 wide whose buffer is 20 wide, a point at offset 3 reads column 3 * 20 / 10 =
    // 6.
    int64_t bx = std::clamp<int64_t>((points[i].x - int64_t(region.left)) * f.width / w, 0, f.width - 1);
    int64_t by = std::clamp<int64_t>((points[i].y - int64_t(region.top)) * f.height / h, 0, f.height - 1);
    // The rows are stored bottom up: in a buffer 20 high, row 6 is found at 13.
    if (f.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) by = f.height - 1 - by;
    const uint8_t* px = buffer.data + by * f.stride + bx * 4;
    out[i] = layout == Layout::Bgra ? rgb(px[2], px[1], px[0]) : rgb(px[0], px[1], px[2]);
  }
  return true;
}

}  // namespace tarnel::platform::linux_desktop
