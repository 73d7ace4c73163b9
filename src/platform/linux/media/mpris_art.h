#pragma once
// Album art that a player names: checked before a byte of it reaches the
// page, since the address comes from another program.
//
// A local file is opened by path only (O_PATH: a device node's open, which
// can have side effects, and a FIFO's wait never happen), checked to be a
// regular file of 1..max_bytes bytes, then opened for reading through that
// same handle, so a name swapped in between changes nothing. Whatever was
// read, or fetched over the web, counts only when its first frame decodes
// whole within the budget, and what is kept and handed on is that frame as
// a fresh still PNG or JPEG of bounded size (picture_check.h), never the
// player's bytes.
//
// Decoding costs tens of milliseconds for large art, and the media loop
// takes a track's art again and again: a file that is still the one read
// last time (the same file, size, and modification and change times) is
// neither read nor decoded again. A time the file system keeps in coarse
// ticks cannot tell a write in the same tick as the read, so a file
// changed less than kArtFileSettleNs before it was read is read again.
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

// The still PNG or JPEG made of a PNG, JPEG, GIF, WebP or BMP's first frame
// within the pixel budget (picture_check.h).
Result<std::vector<uint8_t>> art_picture(std::span<const uint8_t> bytes);

inline constexpr int64_t kArtFileSettleNs = 1'000'000'000;

// A picture read from a file, and what tells whether the file changed since.
struct ArtFile {
  struct Stamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modified_ns = 0, changed_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  std::string uri;
  Stamp stamp;
  bool settled = false;  // changed long enough before the read to be kept
  std::shared_ptr<const std::vector<uint8_t>> bytes;  // the still picture made of the file
};

// The still picture of the file at a file:// address; an error when the address is not a
// local file, names anything but a regular file of 1..max_bytes bytes, or
// holds no picture. `last` when the file is still the settled one it was
// read from. May block as long as the file system does: call it off any
// loop that must keep time.
Result<ArtFile> read_art_file(const std::string& uri, uint64_t max_bytes, const ArtFile& last = {});

}  // namespace tarnel::platform::linux_desktop
