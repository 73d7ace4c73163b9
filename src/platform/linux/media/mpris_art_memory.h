#pragma once
// What a player's album art left behind between rounds: the last picture
// read from a file (mpris_art.h); the last picture fetched over the web,
// with its address; the one fetch under way; and the addresses that failed
// lately. Reads the clock only through the `now` it is given. Not locked:
// the watcher keeps one per player under its mutex.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "platform/linux/media/mpris_art.h"

namespace tarnel::platform::linux_desktop {

// Failed addresses one player's memory keeps: the covers of the tracks a
// player goes back and forth between fit. When one more fails, the oldest
// is forgotten (and is tried once more when it comes back).
inline constexpr size_t kMaxArtFailuresKept = 16;

class ArtMemory {
 public:
  using Bytes = std::shared_ptr<const std::vector<uint8_t>>;
  using TimePoint = std::chrono::steady_clock::time_point;

  // Whether `url` may be fetched now: the picture kept for it, or an error
  // while a fetch is under way (of whatever address: a server that never
  // answers must not gather one connection per track) or when `url` failed
  // less than `retry_after` ago; an empty pointer means go, and end() must
  // follow.
  Result<Bytes> begin(const std::string& url, TimePoint now, std::chrono::milliseconds retry_after);
  // The fetch begun for `url` ended with `got`.
  void end(const std::string& url, const Result<Bytes>& got, TimePoint now);

  // The last picture read from a file, handed to the next read.
  ArtFile file;

 private:
  struct Failure {
    std::string url;
    TimePoint at;
  };

  std::string cached_url_;
  Bytes cached_;
  std::string fetching_;  // empty while no fetch is under way
  std::deque<Failure> failed_;  // oldest first, each address once, at most kMaxArtFailuresKept
};

}  // namespace tarnel::platform::linux_desktop
