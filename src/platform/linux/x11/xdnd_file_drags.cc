/*
 * Tells whether the current mouse press drags files. While watched, owner announcements of the
 * drag selection are reduced to the latest one; files_dragged compares its time with that of the
 * press, then asks the owner for its list and searches it for a file entry. Announcements and
 * answers arrive on one connection, so the wait for the server's time passes unrelated events to
 * keep_announcement. The state has no lock and relies on calls from one thread.
 */
#include "platform/linux/x11/xdnd_file_drags.h"

#include <xcb/xfixes.h>

#include <cstdlib>

namespace tarnel::platform::linux_desktop {

bool uri_list_has_file(std::string_view list) {
  constexpr std::string_view kScheme = "file://";
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find('\n', start);
    if (end == std::string_view::npos) end = list.size();
    std::string_view line = list.substr(start, end - start);
    // After the last line this passes the end of the list, which stops the loop. A trailing
    // carriage return stays in the line but does no harm, since only the prefix is compared.
    start = end + 1;
    if (line.size() < kScheme.size()) continue;
    bool same = true;
    for (size_t i = 0; i < kScheme.size() && same; ++i) {
      char c = line[i];
      if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
      same = c == kScheme[i];
    }
    if (same) return true;
  }
  return false;
}

Result<std::unique_ptr<XdndFileDrags>> XdndFileDrags::create(std::unique_ptr<XConnection> x) {
  xcb_connection_t* c = x->get();
  // This reply belongs to xcb's own cache and must not be freed, unlike the version reply below.
  const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xfixes_id);
  if (!ext || !ext->present) return fail("the display has no XFixes");
  // XFixes expects a client to negotiate the version before it uses other requests of the
  // extension.
  auto* version = xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 1, 0), nullptr);
  if (!version) return fail("XFixes did not answer");
  std::free(version);

  // Only the pointer moves, so c stays valid. From here an early return runs the destructor, which
  // skips the window while window_ is still 0.
  std::unique_ptr<XdndFileDrags> d(new XdndFileDrags(std::move(x)));
  d->xfixes_event_ = ext->first_event;
  d->selection_ = d->x_->atom("XdndSelection");
  d->uri_list_ = d->x_->atom("text/uri-list");
  d->slot_ = d->x_->atom("TARNEL_DRAG_FILES");
  if (!d->selection_ || !d->uri_list_ || !d->slot_) return fail("the display did not name the drag's atoms");
  d->window_ = xcb_generate_id(c);
  // Without this mask server_time would never see its property change. The selection's answer
  // needs no mask.
  uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c, XCB_COPY_FROM_PARENT, d->window_, d->x_->root(), -1, -1, 1, 1, 0,
                    XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  // sync discards queued events, which costs nothing here because no announcements have been
  // requested yet.
  if (!d->x_->sync()) return fail("the display refused the drag watch");
  return d;
}

XdndFileDrags::~XdndFileDrags() {
  if (window_ && x_->alive()) {
    xcb_destroy_window(x_->get(), window_);
    xcb_flush(x_->get());
  }
}

std::optional<uint32_t> XdndFileDrags::server_time() {
  // A zero-length append changes nothing but is announced with the time.
  xcb_change_property(x_->get(), XCB_PROP_MODE_APPEND, window_, slot_, XCB_ATOM_STRING, 8, 0, nullptr);
  xcb_flush(x_->get());
  std::optional<uint32_t> time;
  x_->wait_event(
      kConversionLimit,
      [&](const xcb_generic_event_t& e) {
        // The mask strips the bit that marks events sent by another client.
        if ((e.response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        auto& n = reinterpret_cast<const xcb_property_notify_event_t&>(e);
        if (n.window != window_ || n.atom != slot_) return false;
        time = n.time;
        return true;
      },
      [this](const xcb_generic_event_t& e) { keep_announcement(e); });
  return time;
}

bool XdndFileDrags::offers_files(xcb_timestamp_t when) {
  // Clears what an earlier, late answer may have left, so that it is not read as the answer to
  // this request.
  xcb_delete_property(x_->get(), window_, slot_);
  xcb_convert_selection(x_->get(), window_, selection_, uri_list_, slot_, when);
  xcb_flush(x_->get());
  bool answered = false, converted = false;
  x_->wait_event(
      kConversionLimit,
      [&](const xcb_generic_event_t& e) {
        if ((e.response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
        auto& n = reinterpret_cast<const xcb_selection_notify_event_t&>(e);
        if (n.requestor != window_ || n.selection != selection_) return false;
        answered = true;
        // The owner refuses a conversion by naming no property.
        converted = n.property != XCB_ATOM_NONE;
        return true;
      },
      [](const xcb_generic_event_t&) {});
  if (!answered || !converted) return false;
  // A list too long for one property comes in parts (INCR): not read, so
  // it does not count.
  auto data = x_->property8(window_, slot_, kListLimit, true);
  xcb_flush(x_->get());
  // An INCR answer fails the type check. A list cut at the limit is still searched in the part
  // that was read.
  return data && data->type == uri_list_ && uri_list_has_file(data->data);
}

void XdndFileDrags::keep_announcement(const xcb_generic_event_t& e) {
  // Compared without masking the sent-by-client bit, so an announcement forged through SendEvent
  // does not match.
  if (e.response_type != uint8_t(xfixes_event_ + XCB_XFIXES_SELECTION_NOTIFY)) return;
  auto& n = reinterpret_cast<const xcb_xfixes_selection_notify_event_t&>(e);
  if (n.selection != selection_ || n.owner == XCB_WINDOW_NONE) return;
  // Announcements come in the server's order: the latest is the only one
  // that can be fresh when an earlier one is.
  if (watched_) latest_ = Announcement{n.timestamp, n.selection_timestamp};
}

void XdndFileDrags::watch(bool on) {
  if (on == watched_ || !x_->alive()) return;
  watched_ = on;
  // An announcement from an earlier watch must not count for a later press.
  latest_.reset();
  xcb_xfixes_select_selection_input(x_->get(), window_, selection_,
                                    on ? XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER : 0);
  xcb_flush(x_->get());
}

void XdndFileDrags::catch_up() {
  if (!x_->alive()) return;
  for (auto& e : x_->pending_events()) keep_announcement(*e);
}

bool XdndFileDrags::files_dragged(bool new_press) {
  if (!watched_ || !x_->alive()) return false;
  if (new_press) {
    // Without an answer the previous press time stays in force.
    if (auto now = server_time()) press_time_ = *now;
  }
  catch_up();
  // With the press at 10000, an announcement at 9600 differs by -400 and counts, while one at 9400
  // differs by -600 and does not. Across the wrap, a press at 100 and an announcement at
  // 4294967196 differ by -200, which counts.
  std::optional<xcb_timestamp_t> taken;
  // Server time wraps after 49 days: compare by difference.
  if (latest_ && int32_t(latest_->at - press_time_) >= -int32_t(kFreshness)) taken = latest_->selection_time;
  // Fresh or stale, an announcement is used up by one look, so later calls in the same press do
  // not ask the source again unless it takes the selection anew.
  latest_.reset();
  return taken && offers_files(*taken);
}

}  // namespace tarnel::platform::linux_desktop
