/*
 * Gates web fetches of album art: begin() either answers from memory, refuses, or marks the
 * address as being fetched, and end() lifts that mark and records the outcome.
 */
#include "platform/linux/media/mpris_art_memory.h"

#include <algorithm>

namespace tarnel::platform::linux_desktop {

Result<ArtMemory::Bytes> ArtMemory::begin(const std::string& url, TimePoint now,
                                          std::chrono::milliseconds retry_after) {
  // Checked first, so the kept picture is served even while another address is being fetched.
  if (cached_ && cached_url_ == url) return cached_;
  if (!fetching_.empty()) return fail(std::string("art still being fetched"));
  auto failure = std::find_if(failed_.begin(), failed_.end(), [&](const Failure& f) { return f.url == url; });
  if (failure != failed_.end()) {
    // With a 30 s limit, a retry is refused at 29 s and allowed at 30 s.
    if (now - failure->at < retry_after) return fail(std::string("art failed lately"));
    failed_.erase(failure);
  }
  fetching_ = url;
  return nullptr;
}

void ArtMemory::end(const std::string& url, const Result<Bytes>& got, TimePoint now) {
  if (fetching_ == url) fetching_.clear();
  if (got) {
    cached_url_ = url;
    cached_ = *got;
    return;
  }
  // Dropping the old entry first keeps each address once and moves a repeated failure to the
  // newest end. A failure leaves the cached picture in place.
  std::erase_if(failed_, [&](const Failure& f) { return f.url == url; });
  if (failed_.size() == kMaxArtFailuresKept) failed_.pop_front();
  failed_.push_back({url, now});
}

}  // namespace tarnel::platform::linux_desktop
