#pragma once
// A connection to the X server of a desktop facility's own (not the shell's
// GTK one), with the few requests the facilities share: atoms, properties
// and waiting for an event within a time limit.
//
// Requests answered by the X server itself come back at once or not at all:
// a server that went away closes the socket and every later call answers
// none. Only what passes through another program (a selection's owner) is
// waited for with a time limit, through wait_event.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

// An event as xcb hands it out, freed with it.
using XEvent = std::unique_ptr<xcb_generic_event_t, void (*)(void*)>;

class XConnection {
 public:
  // The display named by `display`, or $DISPLAY when empty.
  static Result<std::unique_ptr<XConnection>> open(const std::string& display = {});
  ~XConnection();
  XConnection(const XConnection&) = delete;
  XConnection& operator=(const XConnection&) = delete;

  xcb_connection_t* get() const { return c_; }
  xcb_window_t root() const { return root_; }
  bool alive() const { return xcb_connection_has_error(c_) == 0; }

  // Interned once and kept; 0 when the server did not answer.
  xcb_atom_t atom(const std::string& name);
  // A property of 32-bit items of `type` (WINDOW, CARDINAL, ATOM), at most
  // `max_items`; none when it is missing, of another type or format.
  std::optional<std::vector<uint32_t>> property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                                                  uint32_t max_items = 64);
  // A property of 8-bit items of any type, at most `max_bytes`; `remove`
  // deletes it once read. None when missing or not 8-bit.
  struct Bytes {
    xcb_atom_t type = 0;
    std::string data;
    bool truncated = false;
  };
  std::optional<Bytes> property8(xcb_window_t window, xcb_atom_t property, uint32_t max_bytes, bool remove);
  // Replaces a property of 32-bit items, or deletes it when `items` is none.
  void set_property32(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                      std::optional<std::vector<uint32_t>> items);
  // Checks the requests sent so far: false when the server refused one
  // (e.g. the window is gone) or the connection broke. Drops the events
  // that were queued: only for connections that read none.
  bool sync();

  // The events that arrived, without waiting.
  std::vector<XEvent> pending_events();
  // Reads events until `wanted` takes one or the time limit passes; the
  // others go to `other`. False on timeout or a broken connection.
  bool wait_event(std::chrono::milliseconds limit, const std::function<bool(const xcb_generic_event_t&)>& wanted,
                  const std::function<void(const xcb_generic_event_t&)>& other);

 private:
  XConnection(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root) {}
  xcb_connection_t* c_;
  xcb_window_t root_;
  std::mutex atoms_mutex_;
  std::map<std::string, xcb_atom_t> atoms_;  // under atoms_mutex_
};

}  // namespace tarnel::platform::linux_desktop
