/*
 * Hands out a player's album art as an in-memory stream, completing a pending operation once the
 * bytes are known. Opening a reference first tries the picture cached on the player under the same
 * address, then goes by the address's scheme: local files are read on a detached thread, web
 * addresses go through the watcher's fetch function. Only fetched pictures are put in the cache
 * here. Each branch completes the operation with a stream or an error, so a caller is not left
 * waiting on a refused address.
 */
#include "platform/linux/mpris_art_stream.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/linux/mpris_art.h"

namespace tarnel::platform::linux_desktop {

namespace {

class BytesStream : public RandomAccessStream {
 public:
  explicit BytesStream(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  Result<uint64_t> size() override { return bytes_->size(); }
  Result<AsyncOp<std::vector<uint8_t>>> read_async(uint32_t capacity, uint32_t count) override {
    // No position is kept: a read starts at the first byte and gives the smallest of the three
    // sizes. A 5000-byte picture read with capacity 4096 and count 8192 gives 4096 bytes.
    size_t n = std::min<size_t>({bytes_->size(), capacity, count});
    return completed_operation<std::vector<uint8_t>>(std::vector<uint8_t>(bytes_->begin(), bytes_->begin() + n));
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

// Reads a local picture on a thread of its own and completes `op` there;
// refused at once while kMaxArtReads are under way.
void read_art_file_async(const std::shared_ptr<std::atomic<int>>& reads, const std::string& uri,
                         std::shared_ptr<PendingOperation<std::shared_ptr<RandomAccessStream>>> op) {
  // Counting first and undoing it on refusal keeps two callers from both taking the last place,
  // which a separate check and increment would allow.
  if (reads->fetch_add(1) >= kMaxArtReads) {
    reads->fetch_sub(1);
    op->complete(fail(std::string("art files still being read")));
    return;
  }
  // The thread is detached, so it holds its own copies of the counter, address and operation and
  // does not depend on the ArtReference still being there.
  std::thread([reads, uri, op] {
    auto bytes = read_art_file(uri, kMaxArtBytes);
    // The place is given back before completing, so whoever reacts to the result can start another
    // read at once.
    reads->fetch_sub(1);
    if (!bytes) op->complete(fail(bytes.error()));
    else
      op->complete(std::shared_ptr<RandomAccessStream>(
          std::make_shared<BytesStream>(std::make_shared<const std::vector<uint8_t>>(std::move(*bytes)))));
  }).detach();
}

class ArtReference : public StreamReference {
 public:
  ArtReference(std::shared_ptr<MprisWatcher> w, std::shared_ptr<Player> p, std::string url)
      : watcher_(std::move(w)), player_(std::move(p)), url_(std::move(url)) {}

  Result<AsyncOp<std::shared_ptr<RandomAccessStream>>> open_read_async() override {
    using Op = PendingOperation<std::shared_ptr<RandomAccessStream>>;
    auto op = std::make_shared<Op>();
    // The shared pointer is copied out, so the bytes stay alive even if the cache moves on to
    // another picture.
    auto cached = watcher_->with(player_, [&](Player& p) {
      return p.art_cached_url == url_ ? p.art_cached : nullptr;
    });
    if (cached) {
      op->complete(std::shared_ptr<RandomAccessStream>(std::make_shared<BytesStream>(cached)));
      return AsyncOp<std::shared_ptr<RandomAccessStream>>(op);
    }
    // Without a colon the whole address counts as the scheme and ends in the unsupported branch.
    // Lower-casing lets "FILE:" match "file".
    std::string scheme = url_.substr(0, url_.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme == "file") {
      // Read again each time: the file may change under the same name.
      read_art_file_async(watcher_->art_reads, url_, op);
    } else if (scheme == "http" || scheme == "https") {
      auto fetch = watcher_->art_fetch();
      if (!fetch) {
        op->complete(fail(std::string("no web transport for art")));
      } else {
        // Weak references, so a slow download does not keep the watcher or player alive. If either
        // is gone, only the caching is skipped and the stream is still delivered.
        std::weak_ptr<MprisWatcher> w = watcher_;
        std::weak_ptr<Player> wp = player_;
        fetch(url_, kMaxArtBytes, [op, w, wp, url = url_](Result<std::vector<uint8_t>> body) {
          if (!body || body->empty() || body->size() > kMaxArtBytes) {
            op->complete(fail(body ? std::string("art size out of bounds") : body.error()));
            return;
          }
          if (!is_picture(*body)) {
            op->complete(fail(std::string("art is not a picture")));
            return;
          }
          // The cache and the stream share these bytes, which are const because both may read
          // them.
          auto bytes = std::make_shared<const std::vector<uint8_t>>(std::move(*body));
          auto self = w.lock();
          auto player = wp.lock();
          if (self && player) self->keep_art(player, url, bytes);
          op->complete(std::shared_ptr<RandomAccessStream>(std::make_shared<BytesStream>(bytes)));
        });
      }
    } else {
      op->complete(fail("art address not supported: " + scheme));
    }
    return AsyncOp<std::shared_ptr<RandomAccessStream>>(op);
  }

 private:
  std::shared_ptr<MprisWatcher> watcher_;
  std::shared_ptr<Player> player_;
  std::string url_;
};

}  // namespace

std::shared_ptr<StreamReference> art_reference(std::shared_ptr<MprisWatcher> watcher, std::shared_ptr<Player> player,
                                               std::string url) {
  return std::make_shared<ArtReference>(std::move(watcher), std::move(player), std::move(url));
}

}  // namespace tarnel::platform::linux_desktop
