/*
 * Reads the pointer, screen pixels and the windows under our own from an X server. One connection
 * carries the reads, while a second brings raw input and damage events to a watch thread. That
 * thread only raises a flag and a counter; the reading methods compare these with what they last
 * saw and answer from kept results while nothing changed. Damage is set up before the thread
 * starts, and the thread is joined before its connection closes. Where the watch could not be set
 * up or has ended, the reads go to the server each time.
 */
#include "shell/gtk/x11/x_display_reader.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/damage.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <bit>
#include <cstdlib>

#include <cerrno>
#include <cstdio>

#include <fmt/format.h>

namespace tarnel::shell::gtk {

namespace {

// A colour channel under its mask, widened or narrowed to 8 bits.
uint8_t channel(uint32_t value, uint32_t mask) {
  // The mask must not be zero, or the shift would be by 32 bits; decode_pixel() refuses such
  // formats first. With mask 0xf800 the value moves down 11 bits and is 5 bits wide.
  uint32_t v = (value & mask) >> std::countr_zero(mask);
  int width = std::popcount(mask);
  // A wide channel loses its low bits: 10 bits holding 1023 become 1023 >> 2 = 255.
  if (width >= 8) return uint8_t(v >> (width - 8));
  // A narrow one is scaled so that its largest value becomes 255: of 5 bits, 31 gives 255 and 16
  // gives 16 * 255 / 31 = 131.
  return uint8_t(v * 255 / ((1u << width) - 1));
}

// Joins two tables of the setup: the pixmap formats tell how many bits a pixel of the root's depth
// takes in an image, which may be more than the depth, and the root's visual tells the colour
// masks. None if either lookup fails; pixel reads then fail while the pointer can still be read.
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
        // In the other visual classes a pixel is an index into a colour map or a grey level, which
        // masks cannot decode.
        if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR && v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR)
          return std::nullopt;
        f.red_mask = v.data->red_mask;
        f.green_mask = v.data->green_mask;
        f.blue_mask = v.data->blue_mask;
        return f;
      }
  return std::nullopt;
}

// The formats of the screen's true-colour visuals, for reading windows of
// other depths than the root's (a window with an alpha channel).
std::vector<std::pair<uint32_t, PixelFormat>> visual_formats(const xcb_setup_t* setup, const xcb_screen_t* screen) {
  // Keyed by visual, not by depth, because visuals of the same depth may order their colours
  // differently. read_below() looks a window's visual up here.
  std::vector<std::pair<uint32_t, PixelFormat>> out;
  for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
    PixelFormat f;
    f.lsb_first = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    bool bpp_known = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it))
      if (it.data->depth == d.data->depth) {
        f.bits_per_pixel = it.data->bits_per_pixel;
        bpp_known = true;
      }
    // Without a pixel size, images of this depth cannot be decoded, so its visuals are left out
    // and windows using them stay unread.
    if (!bpp_known) continue;
    for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
      if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR && v.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) continue;
      f.red_mask = v.data->red_mask;
      f.green_mask = v.data->green_mask;
      f.blue_mask = v.data->blue_mask;
      out.emplace_back(v.data->visual_id, f);
    }
  }
  return out;
}

// Where the errors that come in replies' place go (a window may go between
// two requests): each is freed when the next is asked for, the last at the end.
class ErrorSink {
 public:
  ErrorSink() = default;
  // A copy would free the same error twice.
  ErrorSink(const ErrorSink&) = delete;
  ErrorSink& operator=(const ErrorSink&) = delete;
  ~ErrorSink() { std::free(error_); }
  // The slot goes to an xcb reply call as its error argument. The sink keeps ownership, so the
  // caller must neither free the error nor use it after the next call.
  xcb_generic_error_t** next() {
    std::free(error_);
    error_ = nullptr;
    return &error_;
  }

 private:
  xcb_generic_error_t* error_ = nullptr;
};

// The atom of a name, or 0.
uint32_t intern(xcb_connection_t* c, const std::string& name) {
  // The 0 asks the server to create the atom if it is new, so a selection's atom is valid even
  // before anyone has owned the selection.
  auto* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(name.size()), name.c_str()), nullptr);
  uint32_t atom = reply ? reply->atom : 0;
  std::free(reply);
  return atom;
}

}  // namespace

Result<Rgba> decode_pixel(std::span<const uint8_t> data, const PixelFormat& f) {
  // Leaves 16, 24 and 32 bits, which are whole bytes and fit the 32-bit value assembled below.
  if (f.bits_per_pixel <= 8 || f.bits_per_pixel > 32 || f.bits_per_pixel % 8 != 0)
    return fail(fmt::format("{} bits a pixel are not read", f.bits_per_pixel));
  if (!f.red_mask || !f.green_mask || !f.blue_mask) return fail("the pixel format has an empty colour mask");
  size_t n = f.bits_per_pixel / 8;
  if (data.size() < n) return fail("the image holds no whole pixel");
  uint32_t value = 0;
  for (size_t i = 0; i < n; ++i) {
    // Builds the value from its lowest byte up. Bytes 0x12 0x34 give 0x3412 when the lowest comes
    // first; otherwise the walk starts at data[1] and gives 0x1234.
    uint32_t byte = data[f.lsb_first ? i : n - 1 - i];
    value |= byte << (8 * i);
  }
  return Rgba{channel(value, f.red_mask), channel(value, f.green_mask), channel(value, f.blue_mask), 255};
}

// An empty name lets xcb take the display from the DISPLAY variable. The screen number comes out
// of the name too, and picks both the root window and the compositor's selection.
Result<std::unique_ptr<XDisplayReader>> XDisplayReader::open(const std::string& display_name) {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), &screen_number);
  // xcb_connect() returns an object even when it fails, and that object must still be
  // disconnected.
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
  // From here the reader owns the connection, so no later path closes it by hand.
  std::unique_ptr<XDisplayReader> reader(new XDisplayReader(c, it.data->root, root_format(setup, it.data)));
  reader->visual_formats_ = visual_formats(setup, it.data);
  // The owner of this selection is the screen's compositing manager: for screen 0,
  // "_NET_WM_CM_S0". read_below() asks who holds it.
  reader->compositor_selection_ = intern(c, fmt::format("_NET_WM_CM_S{}", screen_number));
  if (!reader->watch_input(display_name)) std::fprintf(stderr, "x display: no XInput 2; the pointer is read on every ask\n");
  return reader;
}

XDisplayReader::XDisplayReader(xcb_connection_t* connection, uint32_t root, std::optional<PixelFormat> format)
    : connection_(connection), root_(root), format_(format) {}

XDisplayReader::~XDisplayReader() {
  if (watch_thread_.joinable()) {
    // Any count on the eventfd makes it readable, which wakes the thread from a poll that has no
    // timeout.
    uint64_t one = 1;
    (void)!write(stop_fd_, &one, sizeof one);
    // The thread uses both events_ and stop_fd_, so they are closed only once it has ended.
    watch_thread_.join();
  }
  if (stop_fd_ >= 0) close(stop_fd_);
  if (events_) xcb_disconnect(events_);
  xcb_disconnect(connection_);
}

// Opens the event connection and starts the thread. On false no thread runs, and pointer() and
// watch_input_changes() take a thread that is not joinable as the sign of that.
bool XDisplayReader::watch_input(const std::string& display_name) {
  events_ = xcb_connect(display_name.empty() ? nullptr : display_name.c_str(), nullptr);
  auto give_up = [this] {
    // Clearing the pointer keeps the destructor from disconnecting a second time.
    xcb_disconnect(events_);
    events_ = nullptr;
    return false;
  };
  if (xcb_connection_has_error(events_)) return give_up();
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(events_, &xcb_input_id);
  if (!ext || !ext->present) return give_up();
  // Raw events reach the root window whatever window the pointer is over,
  // and whoever grabbed it, from 2.1 on.
  auto* version = xcb_input_xi_query_version_reply(events_, xcb_input_xi_query_version(events_, 2, 2), nullptr);
  // The request offers 2.2 and the server answers with what it supports: 2.0 is refused here, 2.1
  // and later pass.
  bool recent = version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 1));
  std::free(version);
  if (!recent) return give_up();
  // The request wants the mask bits directly behind the header in memory. The 1 in the header is
  // the mask's length in 32-bit words, and passing &mask.head sends both.
  struct {
    xcb_input_event_mask_t head;
    uint32_t bits;
  } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
         XCB_INPUT_XI_EVENT_MASK_RAW_MOTION | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS |
             XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_RELEASE};
  // The checked form waits for the server's verdict, so a refusal is found here and not later
  // among the events.
  if (xcb_generic_error_t* error =
          xcb_request_check(events_, xcb_input_xi_select_events_checked(events_, root_, 1, &mask.head))) {
    std::free(error);
    return give_up();
  }
  // Made before the thread, since without it the destructor could not wake the thread to join it.
  stop_fd_ = eventfd(0, EFD_CLOEXEC);
  if (stop_fd_ < 0) return give_up();
  // Has to come before the thread starts: watch() reads damage_ and damage_event_ without a lock.
  // If it fails, the thread still serves the pointer.
  if (!watch_damage()) std::fprintf(stderr, "x display: no Damage; the screen is read on every ask\n");
  watch_thread_ = std::thread([this] { watch(); });
  return true;
}

bool XDisplayReader::watch_damage() {
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(events_, &xcb_damage_id);
  if (!ext || !ext->present) return false;
  // The extension expects a client to state its version before it makes other Damage requests.
  auto* version = xcb_damage_query_version_reply(events_, xcb_damage_query_version(events_, 1, 1), nullptr);
  if (!version) return false;
  std::free(version);
  uint32_t id = xcb_generate_id(events_);
  // One notify when the screen's damage turns non-empty; images() empties it.
  if (xcb_generic_error_t* error = xcb_request_check(
          events_, xcb_damage_create_checked(events_, id, root_, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY))) {
    std::free(error);
    return false;
  }
  // Extension events are numbered from a base the server hands out, so the number is known only at
  // run time. A damage_ other than 0 tells the other methods that drawing is counted.
  damage_event_ = uint8_t(ext->first_event + XCB_DAMAGE_NOTIFY);
  damage_ = id;
  return true;
}

void XDisplayReader::watch() {
  pollfd fds[2] = {{xcb_get_file_descriptor(events_), POLLIN, 0}, {stop_fd_, POLLIN, 0}};
  for (;;) {
    bool any = false;
    // Empties xcb's own queue before polling: events that arrived along with earlier replies have
    // left the socket, and poll would not report them.
    while (xcb_generic_event_t* event = xcb_poll_for_event(events_)) {
      // The top bit only marks an event sent by another client, so it is masked off. Whatever is
      // not a damage notify counts as input, which costs at most a fresh pointer read.
      if (damage_ && (event->response_type & 0x7f) == damage_event_) ++drawings_;
      else any = true;  // raw input
      std::free(event);
    }
    if (any) {
      // Raised before the watchers are called, so one that asks for the pointer gets a new
      // reading. They are called once for a drained batch, not once for each event.
      input_seen_ = true;
      watchers_.call_all();
    }
    if (xcb_connection_has_error(events_)) break;
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) break;
  }
  // No one tells of input or drawing any more: every read asks the server.
  watch_lost_ = true;
}

// False means that no one will call and the caller has to look for changes by itself. Otherwise
// the calls start from the watch thread, not from the thread that registered.
bool XDisplayReader::watch_input_changes(std::function<void()> changed) {
  if (!watch_thread_.joinable() || watch_lost_) return false;
  watchers_.add(std::move(changed));
  return true;
}

Result<XPointer> XDisplayReader::pointer() {
  if (!watch_thread_.joinable() || watch_lost_) return query_pointer();
  std::lock_guard lock(pointer_mutex_);
  // Lowered before asking: input that arrives while the answer travels
  // raises it again, and the next read asks once more.
  auto now = std::chrono::steady_clock::now();
  // The exchange stands first so that the flag is lowered whatever the other tests say. A kept
  // position also expires after kPointerRestAge, and the first call finds none and asks.
  if (!input_seen_.exchange(false) && pointer_ && now - pointer_read_ < kPointerRestAge) return *pointer_;
  auto p = query_pointer();
  if (p) {
    pointer_ = *p;
    // The time from before the request, so the age includes the round trip.
    pointer_read_ = now;
  } else {
    // The flag was lowered above; raising it again stops the next call from answering with the
    // position kept before the failure.
    input_seen_ = true;
  }
  return p;
}

Result<XPointer> XDisplayReader::query_pointer() {
  ++pointer_queries_;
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

// The request carries coordinates as signed 16-bit numbers. Unchecked, an x of 65536 would wrap to
// 0 and return the colour of a different pixel.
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
  // Width and height share one value, so a reader gets a matching pair from a single load: 1920 x
  // 1080 is 1920 << 16 | 1080. 0 stands for a size not read yet, and a failed reading leaves the
  // old value.
  root_size_ = uint32_t(reply->width) << 16 | reply->height;
  std::free(reply);
  return true;
}

// Cuts only the right and bottom edges; a rectangle starting outside the root gives none, even if
// part of it would be visible. On a 1920 x 1080 root, 100 x 100 at (1900, 1000) becomes 20 x 80.
// The results fit 16 bits because the root's sides do.
std::optional<PhysicalRect> XDisplayReader::clip_to_root(PhysicalPosition at, PhysicalSize size) const {
  uint32_t packed = root_size_;
  int64_t root_w = packed >> 16, root_h = packed & 0xffff;
  if (at.x < 0 || at.y < 0 || at.x >= root_w || at.y >= root_h) return std::nullopt;
  return PhysicalRect{at, {uint32_t(std::min<int64_t>(size.width, root_w - at.x)),
                           uint32_t(std::min<int64_t>(size.height, root_h - at.y))}};
}

Result<Image> XDisplayReader::decode_image(std::span<const uint8_t> data, uint16_t w, uint16_t h,
                                           const PixelFormat& f) {
  // Rows are padded to the server's scanline unit.
  size_t bytes = f.bits_per_pixel / 8;
  // Derived from the data rather than the width, to include the padding: 3 pixels of 24 bits take
  // 9 bytes, but two rows in 24 bytes give a stride of 12.
  size_t stride = h ? data.size() / h : 0;
  Result<Image> result = Image{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
  // The stride test proves that every row holds w whole pixels, so the fast loop needs no bounds
  // check for each one.
  bool common = f.bits_per_pixel == 32 && f.lsb_first && f.red_mask == 0xff0000 && f.green_mask == 0xff00 &&
                f.blue_mask == 0xff && stride >= size_t(w) * 4;
  for (size_t y = 0; y < h && common; ++y)  // the usual layout, B G R X in memory
    for (size_t x = 0; x < w; ++x) {
      const uint8_t* in = &data[y * stride + x * 4];
      uint8_t* px = &result->rgba[(y * w + x) * 4];
      px[0] = in[2], px[1] = in[1], px[2] = in[0], px[3] = 255;
    }
  // Any other layout goes through decode_pixel(), and one pixel that cannot be decoded fails the
  // whole image.
  for (size_t y = 0; y < h && !common && result; ++y)
    for (size_t x = 0; x < w; ++x) {
      size_t offset = y * stride + x * bytes;
      if (offset + bytes > data.size()) return fail("the image is shorter than its size");
      auto c = decode_pixel(data.subspan(offset, bytes), f);
      if (!c) return fail(c.error());
      auto* px = &result->rgba[(y * w + x) * 4];
      px[0] = c->r, px[1] = c->g, px[2] = c->b, px[3] = 255;
    }
  return result;
}

Result<Image> XDisplayReader::image(PhysicalPosition at, PhysicalSize size) {
  if (!format_) return fail("the screen's pixels are not true-colour");
  if (size.width == 0 || size.height == 0) return fail("an empty rectangle");
  // A rectangle that reaches past the root window is refused by the server:
  // cut it first, and once more after the screen changed size.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // The first attempt trusts the size already known and saves a round trip; the second always
    // reads it again.
    if ((attempt > 0 || root_size_ == 0) && !read_root_size()) return fail("the screen's size cannot be read");
    auto area = clip_to_root(at, size);
    if (!area) {
      // The screen may have grown since its size was read, so being outside is final only against
      // a fresh size.
      if (attempt == 0) continue;
      return fail("off the screen");
    }
    auto w = uint16_t(area->size.width), h = uint16_t(area->size.height);
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(at.x), int16_t(at.y), w, h, ~0u),
        &error);
    // A refusal can mean that the screen shrank after the cut, hence another round with the new
    // size.
    if (!reply) {
      std::free(error);
      continue;
    }
    auto result = decode_image({xcb_get_image_data(reply), size_t(xcb_get_image_data_length(reply))}, w, h);
    std::free(reply);
    return result;
  }
  return fail("the screen's pixels cannot be read");
}

// Each caller passes its own `seen`, because images() and pixels_below() share one damage object:
// when one empties it, the other still finds the counter moved. Needs damage_ to be set.
bool XDisplayReader::drawn_since(uint64_t& seen) {
  // Taken before the damage is emptied: drawing from then on counts again.
  uint64_t now = drawings_.load();
  bool drawn = now != seen || watch_lost_;
  seen = now;
  if (drawn) {
    // A round trip, so the server has emptied it before it reads the pixels
    // on the other connection.
    if (xcb_generic_error_t* error =
            xcb_request_check(events_, xcb_damage_subtract_checked(events_, damage_, XCB_NONE, XCB_NONE))) {
      std::free(error);
      // Damage that was not emptied sends no further notify, so the count could stand still while
      // the screen changes. This value makes the next call read again.
      seen = kNeverSeen;
    }
  }
  return drawn;
}

std::vector<Result<Image>> XDisplayReader::images(std::span<const PhysicalRect> rects) {
  if (!damage_) return read_images(rects);
  std::lock_guard lock(images_mutex_);
  // Asked before the pixels are read, so drawing during the reading counts for the next call.
  bool drawn = drawn_since(images_seen_);
  // The kept images serve only the same rectangles in the same order.
  if (!drawn && std::equal(rects.begin(), rects.end(), kept_rects_.begin(), kept_rects_.end()))
    return kept_images_;
  kept_images_ = read_images(rects);
  kept_rects_.assign(rects.begin(), rects.end());
  // A failed reading is not kept: it may have been the connection's.
  if (!std::all_of(kept_images_.begin(), kept_images_.end(), [](const auto& r) { return bool(r); })) kept_rects_.clear();
  return kept_images_;
}

// Sends all requests before waiting for the first reply, so many rectangles cost about one round
// trip. Each index ends up either in `asked` or in `alone`, and results keep the order of `rects`.
std::vector<Result<Image>> XDisplayReader::read_images(std::span<const PhysicalRect> rects) {
  ++image_batches_;
  std::vector<Result<Image>> out(rects.size(), fail("not read"));
  // Nothing can be cut or decoded here, so image() is left to give each rectangle its own error.
  if (!format_ || (root_size_ == 0 && !read_root_size())) {
    for (size_t i = 0; i < rects.size(); ++i) out[i] = image(rects[i].position, rects[i].size);
    return out;
  }
  struct Asked {
    size_t index;
    xcb_get_image_cookie_t cookie;
    uint16_t w, h;
  };
  std::vector<Asked> asked;
  std::vector<size_t> alone;  // read one by one: image() tells why
  for (size_t i = 0; i < rects.size(); ++i) {
    auto area = rects[i].size.width && rects[i].size.height ? clip_to_root(rects[i].position, rects[i].size)
                                                             : std::nullopt;
    if (!area) {
      alone.push_back(i);
      continue;
    }
    auto w = uint16_t(area->size.width), h = uint16_t(area->size.height);
    asked.push_back({i,
                     xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(area->position.x),
                                   int16_t(area->position.y), w, h, ~0u),
                     w, h});
  }
  for (const auto& a : asked) {
    xcb_generic_error_t* error = nullptr;
    auto* reply = xcb_get_image_reply(connection_, a.cookie, &error);
    if (!reply) {
      std::free(error);
      alone.push_back(a.index);  // the screen may have changed size: image() looks again
      continue;
    }
    out[a.index] = decode_image({xcb_get_image_data(reply), size_t(xcb_get_image_data_length(reply))}, a.w, a.h);
    std::free(reply);
  }
  // Runs after the batch is collected. An empty or outside rectangle gets its error from image(),
  // and one whose request failed gets new attempts there.
  for (size_t i : alone) out[i] = image(rects[i].position, rects[i].size);
  return out;
}

std::vector<std::optional<Rgba>> XDisplayReader::pixels_below(uint32_t own,
                                                              std::span<const PhysicalPosition> points) {
  // One unknown colour for each point, so that the result matches `points` by index here too.
  if (!format_ || points.empty()) return std::vector<std::optional<Rgba>>(points.size());
  // Taken even without damage, because read_below() leads to own_top_, which top_level_of()
  // writes.
  std::lock_guard lock(below_mutex_);
  if (!damage_) return read_below(own, points);
  bool drawn = drawn_since(below_seen_);
  if (!drawn && own == kept_below_own_ && std::equal(points.begin(), points.end(), kept_below_points_.begin(),
                                                     kept_below_points_.end()))
    return kept_below_;
  // Points that came out unknown are kept like the others, until something is drawn or the
  // question changes.
  kept_below_ = read_below(own, points);
  kept_below_own_ = own;
  kept_below_points_.assign(points.begin(), points.end());
  return kept_below_;
}

// Finds the root's child that holds our window, which is the window itself or a frame around it; 0
// if none is found.
uint32_t XDisplayReader::top_level_of(uint32_t own, std::span<const uint32_t> children) {
  auto among = [&](uint32_t w) { return std::find(children.begin(), children.end(), w) != children.end(); };
  // The kept answer counts only while that window is still a child of the root, since a window
  // manager may put ours into another frame.
  if (own_top_.first == own && among(own_top_.second)) return own_top_.second;
  // Up from our window to the root's child; a window manager's frame is
  // seldom more than two levels up.
  uint32_t w = own;
  ErrorSink errors;
  // The membership test comes before the query, so a window without a frame needs no request. The
  // limit bounds the number of round trips.
  for (int depth = 0; depth < 16; ++depth) {
    if (among(w)) {
      own_top_ = {own, w};
      return w;
    }
    auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, w), errors.next());
    if (!tree) return 0;
    uint32_t parent = tree->parent;
    std::free(tree);
    // At the root without a match: the window is not in the list of children, which was taken
    // earlier.
    if (parent == root_ || parent == XCB_NONE) return 0;
    w = parent;
  }
  return 0;
}

std::vector<std::optional<Rgba>> XDisplayReader::read_below(uint32_t own, std::span<const PhysicalPosition> points) {
  ++below_readings_;
  std::vector<std::optional<Rgba>> out(points.size());
  auto tree_cookie = xcb_query_tree(connection_, root_);
  xcb_get_selection_owner_cookie_t owner_cookie{};
  if (compositor_selection_) owner_cookie = xcb_get_selection_owner(connection_, compositor_selection_);
  ErrorSink errors;
  auto* tree = xcb_query_tree_reply(connection_, tree_cookie, errors.next());
  auto* owner = compositor_selection_ ? xcb_get_selection_owner_reply(connection_, owner_cookie, errors.next()) : nullptr;
  bool composited = owner && owner->owner != XCB_NONE;
  std::free(owner);
  if (!tree) return out;
  // The root's children, from the bottom of the stack to its top.
  std::vector<uint32_t> children(xcb_query_tree_children(tree), xcb_query_tree_children(tree) + tree->children_len);
  std::free(tree);
  // Without a compositing manager the server need not keep what our window covers, so a reading
  // there would not give the colours below.
  if (!composited) return out;
  uint32_t top = top_level_of(own, children);
  auto at = std::find(children.begin(), children.end(), top);
  if (!top || at == children.end()) return out;

  // The windows under ours, the nearest first, with their place and kind.
  struct WindowUnder {
    uint32_t window;
    int32_t x, y, width, height, border;
    const PixelFormat* format = nullptr;  // none: not read
  };
  std::vector<WindowUnder> below;
  std::vector<std::pair<xcb_get_window_attributes_cookie_t, xcb_get_geometry_cookie_t>> asked;
  // The reversed iterator starts just under `at`: for children A, B, ours, C it visits B, then A,
  // and never C.
  for (auto it = std::make_reverse_iterator(at); it != children.rend() && asked.size() < kMaxWindowsBelow; ++it) {
    // The zero width stays unless the window proves visible and able to hold pixels, and the hit
    // test below skips such entries. The entry is still added, so `below` and `asked` share their
    // indexes.
    below.push_back({*it, 0, 0, 0, 0, 0});
    asked.emplace_back(xcb_get_window_attributes(connection_, *it), xcb_get_geometry(connection_, *it));
  }
  for (size_t i = 0; i < asked.size(); ++i) {
    auto* attributes = xcb_get_window_attributes_reply(connection_, asked[i].first, errors.next());
    auto* geometry = xcb_get_geometry_reply(connection_, asked[i].second, errors.next());
    if (attributes && geometry && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
        attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
      auto& b = below[i];
      b.x = geometry->x, b.y = geometry->y, b.width = geometry->width, b.height = geometry->height;
      b.border = geometry->border_width;
      // Points into visual_formats_, which must not change while `below` is in use. A window
      // without a known format still covers what is under it.
      for (const auto& [visual, format] : visual_formats_)
        if (visual == attributes->visual) b.format = &format;
    }
    std::free(attributes);
    std::free(geometry);
  }

  // Each point from the nearest window under it; the points of one row of
  // one window in one reading, from the first to the last of them.
  struct Row {
    size_t window;
    int32_t y, first, last;
    std::vector<size_t> points;
  };
  std::vector<Row> rows;
  for (size_t i = 0; i < points.size(); ++i) {
    auto p = points[i];
    // A window's position is its outer corner and its width leaves the border out. At x 100 with
    // width 50 and border 2 it covers 100 to 153.
    auto hit = std::find_if(below.begin(), below.end(), [&](const WindowUnder& b) {
      return b.width > 0 && p.x >= b.x && p.y >= b.y && p.x < int64_t(b.x) + b.width + 2 * b.border &&
             p.y < int64_t(b.y) + b.height + 2 * b.border;
    });
    // A point on the nearest window's border, or on one not read, stays unknown.
    if (hit == below.end() || !hit->format) continue;
    // Image requests count from inside the border: in that example 102 becomes 0, and 101 becomes
    // -1 and is dropped.
    int32_t x = p.x - hit->x - hit->border, y = p.y - hit->y - hit->border;
    if (x < 0 || y < 0 || x >= hit->width || y >= hit->height || x > INT16_MAX || y > INT16_MAX) continue;
    size_t window = size_t(hit - below.begin());
    // Points at x 10, 14 and 12 of one row become a single strip from 10 to 14, five pixels wide.
    auto row = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.window == window && r.y == y; });
    if (row == rows.end()) row = rows.insert(rows.end(), Row{window, y, x, x, {}});
    row->first = std::min(row->first, x);
    row->last = std::max(row->last, x);
    row->points.push_back(i);
  }
  std::vector<xcb_get_image_cookie_t> cookies;
  for (const auto& r : rows)
    cookies.push_back(xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, below[r.window].window, int16_t(r.first),
                                    int16_t(r.y), uint16_t(r.last - r.first + 1), 1, ~0u));
  for (size_t k = 0; k < rows.size(); ++k) {
    const Row& r = rows[k];
    auto* reply = xcb_get_image_reply(connection_, cookies[k], errors.next());
    if (!reply) continue;  // the window went or moved meanwhile
    auto w = uint16_t(r.last - r.first + 1);
    auto image = decode_image({xcb_get_image_data(reply), size_t(xcb_get_image_data_length(reply))}, w, 1,
                              *below[r.window].format);
    std::free(reply);
    if (!image) continue;
    for (size_t i : r.points) {
      // Repeats the conversion to window coordinates, then counts from the strip's start: x 12 in
      // a strip from 10 is pixel 2, at byte 8.
      const uint8_t* px = &image->rgba[size_t(points[i].x - below[r.window].x - below[r.window].border - r.first) * 4];
      // The window's own alpha is not used: a see-through window gives its stored colour, unmixed
      // with what lies beneath.
      out[i] = Rgba{px[0], px[1], px[2], 255};
    }
  }
  return out;
}

}  // namespace tarnel::shell::gtk
