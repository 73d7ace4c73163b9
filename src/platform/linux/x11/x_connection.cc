/*
 * Opens an XCB connection, turns its request and reply pairs into plain values, and reads its
 * events against a deadline. Replies and events are malloc'd by xcb, so each is freed once its
 * value is taken. The event readers sync, pending_events and wait_event drain one shared queue: an
 * event taken by one is gone for the others. Atom names are cached under a mutex.
 */
#include "platform/linux/x11/x_connection.h"

#include <poll.h>

#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace tarnel::platform::linux_desktop {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, void (*)(void*)>;

template <typename T>
Reply<T> own(T* reply) {
  return Reply<T>(reply, std::free);
}

}  // namespace

Result<std::unique_ptr<XConnection>> XConnection::open(const std::string& display) {
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(display.empty() ? nullptr : display.c_str(), &screen_number);
  // xcb_connect returns an object even on failure, which must still be released with
  // xcb_disconnect.
  if (int err = xcb_connection_has_error(c)) {
    xcb_disconnect(c);
    return fail(fmt::format("no X display (xcb error {})", err));
  }
  auto it = xcb_setup_roots_iterator(xcb_get_setup(c));
  // rem counts the screens left, this one included. With one screen and screen_number 1, a single
  // step brings rem to 0 and the open fails below.
  for (int i = 0; i < screen_number && it.rem; ++i) xcb_screen_next(&it);
  if (!it.rem) {
    xcb_disconnect(c);
    return fail("the X display has no such screen");
  }
  return std::unique_ptr<XConnection>(new XConnection(c, it.data->root));
}

XConnection::~XConnection() { xcb_disconnect(c_); }

xcb_atom_t XConnection::atom(const std::string& name) {
  // Held across the round trip, so two threads asking for one new name send one request. A failed
  // answer is not cached, and the next call asks again.
  std::lock_guard lock(atoms_mutex_);
  if (auto it = atoms_.find(name); it != atoms_.end()) return it->second;
  auto reply = own(xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(name.size()), name.c_str()), nullptr));
  if (!reply) return XCB_ATOM_NONE;
  atoms_[name] = reply->atom;
  return reply->atom;
}

std::optional<std::vector<uint32_t>> XConnection::property32(xcb_window_t window, xcb_atom_t property,
                                                             xcb_atom_t type, uint32_t max_items) {
  auto reply =
      own(xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, max_items), nullptr));
  // A missing property answers with type 0, and one of another type answers without its value, so
  // both are turned away here.
  if (!reply || reply->type != type || reply->format != 32) return std::nullopt;
  auto* items = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  int n = xcb_get_property_value_length(reply.get()) / 4;
  return std::vector<uint32_t>(items, items + n);
}

std::optional<XConnection::Bytes> XConnection::property8(xcb_window_t window, xcb_atom_t property,
                                                         uint32_t max_bytes, bool remove) {
  // The protocol counts the length in 4-byte units, rounded up here: a limit of 5 asks for 2 units
  // and can bring 8 bytes. The server itself deletes only when nothing is left unread.
  auto reply = own(xcb_get_property_reply(
      c_, xcb_get_property(c_, remove, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, (max_bytes + 3) / 4),
      nullptr));
  if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
  Bytes b;
  b.type = reply->type;
  if (reply->format != 8) {
    // INCR and other 32-bit answers carry no text.
    return b;
  }
  b.data.assign(static_cast<const char*>(xcb_get_property_value(reply.get())),
                size_t(xcb_get_property_value_length(reply.get())));
  b.truncated = reply->bytes_after > 0;
  // A truncated read leaves the property; remove it all the same.
  if (remove && b.truncated) xcb_delete_property(c_, window, property);
  return b;
}

void XConnection::set_property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                 std::optional<std::vector<uint32_t>> items) {
  // An empty vector still sets the property, with zero items; only nullopt deletes it. Either
  // request is merely buffered until a flush or a call that waits for a reply.
  if (items)
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, property, type, 32, uint32_t(items->size()),
                        items->data());
  else
    xcb_delete_property(c_, window, property);
}

bool XConnection::sync() {
  // The input focus is the cheapest request with a reply: once it is back,
  // every earlier request has been handled, and errors have arrived.
  auto reply = own(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
  if (!reply) return false;
  // Errors arrive as events; this is for connections that read no events
  // of their own, so the others are dropped with them.
  bool ok = true;
  // Looks only at what xcb has already read, which is enough after the reply. A response_type of 0
  // marks an error.
  while (xcb_generic_event_t* e = xcb_poll_for_queued_event(c_)) {
    if (e->response_type == 0) ok = false;
    std::free(e);
  }
  return ok;
}

std::vector<XEvent> XConnection::pending_events() {
  std::vector<XEvent> out;
  while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) out.emplace_back(e, std::free);
  return out;
}

// Does not flush: the caller must send its requests first, or the answer awaited may never be
// triggered.
bool XConnection::wait_event(std::chrono::milliseconds limit,
                             const std::function<bool(const xcb_generic_event_t&)>& wanted,
                             const std::function<void(const xcb_generic_event_t&)>& other) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    // Emptied before each poll, because xcb may already have read events off the socket, and poll
    // would not report those.
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      XEvent event(e, std::free);
      if (wanted(*event)) return true;
      other(*event);
    }
    if (!alive()) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    // The cast above rounds down, so 2.7 ms left gives 2 and polls for 3, which avoids waking just
    // short of the deadline. The poll result is not needed, as the loop checks everything again.
    pollfd fd{xcb_get_file_descriptor(c_), POLLIN, 0};
    ::poll(&fd, 1, int(left.count()) + 1);
  }
}

}  // namespace tarnel::platform::linux_desktop
