#pragma once
// Album art that a player names: checked before a byte of it reaches the
// page, since the address comes from another program.
//
// A local file is opened by path only (O_PATH: a device node's open, which
// can have side effects, and a FIFO's wait never happen), checked to be a
// regular file of 1..max_bytes bytes, then opened for reading through that
// same handle, so a name swapped in between changes nothing. Whatever was
// read, or fetched over the web, counts only when a decoder reads it to its
// end as a picture the page can show and afford (picture_check.h).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

// A whole PNG, JPEG, GIF, WebP or BMP within the pixel budget (picture_check.h).
bool is_picture(std::span<const uint8_t> bytes);

// The picture at a file:// address; an error when the address is not a
// local file, names anything but a regular file of 1..max_bytes bytes, or
// holds no picture. May block as long as the file system does: call it off
// any loop that must keep time.
Result<std::vector<uint8_t>> read_art_file(const std::string& uri, uint64_t max_bytes);

}  // namespace tarnel::platform::linux_desktop
