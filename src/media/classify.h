#pragma once
// Whether a media session is music or video, and whether Netflix or YouTube
// is behind it, from the application id, the album title and the title, and
// when those do not settle it from the titles of the visible windows.
#include <string>
#include <string_view>
#include <vector>

#include "platform/window_manager.h"

namespace tarnel::media {

struct MediaSource {
  std::string kind;  // "music" or "video"
  std::string site;  // "", "netflix" or "youtube"
  bool operator==(const MediaSource&) const = default;
};

MediaSource classify_media_source(platform::WindowManager& windows, std::string_view app, std::string_view album,
                                  std::string_view title);

// The lowered titles of the visible top-level windows that contain `needle`
// (already lowered), in enumeration order.
std::vector<std::string> visible_titles_containing(platform::WindowManager& windows, std::string_view needle);

bool netflix_window_open(platform::WindowManager& windows);

}  // namespace tarnel::media
