#pragma once
// File drags on an X11 desktop. A program that starts a drag takes the
// XdndSelection (XDND); the XFixes extension tells our own connection each
// time the selection's owner is set, so a resting desktop costs no X request.
// The announcements are asked for only while watched, and taken in at every
// tick of the radial watcher (catch_up), so that a program taking the
// selection thousands of times a second grows neither the display's queue
// for us nor ours: of them only the latest is kept.
//
// An announcement counts when it came during this press (not longer ago than
// kFreshness before the press was first seen, by the server's clock, which
// one round trip reads at each new press) and the source, asked for its data
// as text/uri-list, answers with at least one file:// entry. The source's
// answer is waited for kConversionLimit at most; at most kListLimit bytes of
// it are read. A display without XFixes makes the facility absent.
#include <chrono>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/file_drags.h"
#include "platform/linux/x11/x_connection.h"

namespace tarnel::platform::linux_desktop {

class XdndFileDrags : public FileDrags {
 public:
  static constexpr std::chrono::milliseconds kConversionLimit{300};
  static constexpr uint32_t kListLimit = 64 * 1024;
  static constexpr uint32_t kFreshness = 500;  // ms, server time

  static Result<std::unique_ptr<XdndFileDrags>> create(std::unique_ptr<XConnection> x);
  ~XdndFileDrags() override;
  bool files_dragged(bool new_press) override;
  void watch(bool on) override;
  void catch_up() override;

 private:
  explicit XdndFileDrags(std::unique_ptr<XConnection> x) : x_(std::move(x)) {}
  // The server's time now, read through a property change on our window.
  std::optional<uint32_t> server_time();
  // Whether the source offers a list with a file:// entry.
  bool offers_files(xcb_timestamp_t when);

  std::unique_ptr<XConnection> x_;
  uint8_t xfixes_event_ = 0;  // the extension's first event code
  xcb_window_t window_ = 0;   // ours: receives the time stamps and the data
  xcb_atom_t selection_ = 0, uri_list_ = 0, slot_ = 0;
  // Keeps an owner announcement of the drag selection.
  void keep_announcement(const xcb_generic_event_t& e);

  // The watcher's thread alone calls files_dragged: no lock.
  uint32_t press_time_ = 0;
  struct Announcement {
    xcb_timestamp_t at, selection_time;
  };
  std::optional<Announcement> latest_;  // read, not yet looked at
  bool watched_ = false;
};

// Whether a text/uri-list names a local file: a line (comments start with
// '#') that begins with "file://", letters compared without case.
bool uri_list_has_file(std::string_view list);

}  // namespace tarnel::platform::linux_desktop
