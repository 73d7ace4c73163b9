#pragma once
// ALBUM_ART_CACHE: the data URL of the current album art, empty when none.
// Written by the media-session loop, copied by `media_album_art`.
#include <mutex>
#include <string>

namespace tarnel {

class AlbumArtCache {
 public:
  void set(std::string data_url) {
    std::lock_guard lock(mutex_);
    ALBUM_ART_CACHE = std::move(data_url);
  }
  std::string get() const {
    std::lock_guard lock(mutex_);
    return ALBUM_ART_CACHE;
  }

 private:
  mutable std::mutex mutex_;
  std::string ALBUM_ART_CACHE;
};

}  // namespace tarnel
