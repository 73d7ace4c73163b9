#include "platform/linux/media/mpris_art_stream.h"

#include <algorithm>
#include <cctype>
#include <thread>

#include "platform/linux/media/mpris_art.h"

namespace tarnel::platform::linux_desktop {

namespace {

class BytesStream : public RandomAccessStream {
 public:
  explicit BytesStream(std::shared_ptr<const std::vector<uint8_t>> bytes) : bytes_(std::move(bytes)) {}
  Result<uint64_t> size() override { return bytes_->size(); }
  Result<AsyncOp<std::vector<uint8_t>>> read_async(uint32_t capacity, uint32_t count) override {
    size_t n = std::min<size_t>({bytes_->size(), capacity, count});
    return completed_operation<std::vector<uint8_t>>(std::vector<uint8_t>(bytes_->begin(), bytes_->begin() + n));
  }

 private:
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
};

// Reads a local picture on a thread of its own and completes `op` there;
// refused at once while kMaxArtReads are under way. The player's last file
// goes along, and what was read comes back to it.
void read_art_file_async(const std::shared_ptr<MprisWatcher>& watcher, const std::shared_ptr<Player>& player,
                         const std::string& uri,
                         std::shared_ptr<PendingOperation<std::shared_ptr<RandomAccessStream>>> op) {
  auto reads = watcher->art_reads;
  if (reads->fetch_add(1) >= kMaxArtReads) {
    reads->fetch_sub(1);
    op->complete(fail(std::string("art files still being read")));
    return;
  }
  ArtFile last = watcher->with(player, [](Player& p) { return p.art.file; });
  std::weak_ptr<MprisWatcher> w = watcher;
  std::weak_ptr<Player> wp = player;
  std::thread([reads, uri, op, w, wp, last = std::move(last)] {
    auto file = read_art_file(uri, kMaxArtBytes, last);
    reads->fetch_sub(1);
    if (!file) return op->complete(fail(file.error()));
    auto self = w.lock();
    auto player = wp.lock();
    if (self && player) self->with(player, [&](Player& p) { p.art.file = *file; });
    op->complete(std::shared_ptr<RandomAccessStream>(std::make_shared<BytesStream>(file->bytes)));
  }).detach();
}

using Bytes = std::shared_ptr<const std::vector<uint8_t>>;

std::shared_ptr<RandomAccessStream> stream_of(Bytes bytes) { return std::make_shared<BytesStream>(std::move(bytes)); }

// The still picture of what the web answered, when that is a picture within
// bounds.
Result<Bytes> picture_of(Result<std::vector<uint8_t>> body) {
  if (!body) return fail(body.error());
  if (body->empty() || body->size() > kMaxArtBytes) return fail(std::string("art size out of bounds"));
  auto still = art_picture(*body);
  if (!still) return fail(still.error());
  return std::make_shared<const std::vector<uint8_t>>(std::move(*still));
}

class ArtReference : public StreamReference {
 public:
  ArtReference(std::shared_ptr<MprisWatcher> w, std::shared_ptr<Player> p, std::string url)
      : watcher_(std::move(w)), player_(std::move(p)), url_(std::move(url)) {}

  Result<AsyncOp<std::shared_ptr<RandomAccessStream>>> open_read_async() override {
    auto op = std::make_shared<Op>();
    std::string scheme = url_.substr(0, url_.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (scheme == "file") {
      // Read again each time: the file may change under the same name, and
      // a player may name it before it has written it.
      read_art_file_async(watcher_, player_, url_, op);
    } else if (scheme == "http" || scheme == "https") {
      fetch_from_web(op);
    } else {
      op->complete(fail("art address not supported: " + scheme));
    }
    return AsyncOp<std::shared_ptr<RandomAccessStream>>(op);
  }

 private:
  using Op = PendingOperation<std::shared_ptr<RandomAccessStream>>;

  void fetch_from_web(const std::shared_ptr<Op>& op) {
    auto fetch = watcher_->art_fetch();
    if (!fetch) return op->complete(fail(std::string("no web transport for art")));
    auto start = watcher_->begin_art_fetch(player_, url_);
    if (!start) return op->complete(fail(start.error()));
    if (*start) return op->complete(stream_of(*start));
    std::weak_ptr<MprisWatcher> w = watcher_;
    std::weak_ptr<Player> wp = player_;
    fetch(url_, kMaxArtBytes, [op, w, wp, url = url_](Result<std::vector<uint8_t>> body) {
      // Decoding large art takes a few hundred milliseconds: not on the
      // transport's thread, which every web request of the page shares. The
      // fetch stays under way until then, so a player has one such thread.
      std::thread([op, w, wp, url, body = std::move(body)]() mutable {
        auto got = picture_of(std::move(body));
        auto self = w.lock();
        auto player = wp.lock();
        if (self && player) self->end_art_fetch(player, url, got);
        if (!got) op->complete(fail(got.error()));
        else op->complete(stream_of(*got));
      }).detach();
    });
  }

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
