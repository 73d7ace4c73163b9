// WebP through libwebp: the container whole, the first frame decoded.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <memory>

#include "platform/linux/pictures/picture_decoders.h"

namespace tarnel::platform::linux_desktop {

namespace {

struct DemuxDelete {
  void operator()(WebPDemuxer* d) const { WebPDemuxDelete(d); }
};

// A frame decoded to an eighth of its sides: every coded byte is read,
// little is kept.
bool decodes(const WebPIterator& frame) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return false;
  config.options.use_scaling = 1;
  config.options.scaled_width = std::max(1, frame.width / 8);
  config.options.scaled_height = std::max(1, frame.height / 8);
  config.options.bypass_filtering = 1;
  config.options.no_fancy_upsampling = 1;
  bool ok = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config) == VP8_STATUS_OK;
  WebPFreeDecBuffer(&config.output);
  return ok;
}

}  // namespace

Result<PictureSize> decode_webp(std::span<const uint8_t> bytes, uint64_t max_pixels) {
  WebPData data{bytes.data(), bytes.size()};
  // Refuses a container cut short or with a frame missing: the page would
  // show what is there.
  std::unique_ptr<WebPDemuxer, DemuxDelete> demux(WebPDemux(&data));
  if (!demux) return fail(std::string("not a whole WebP picture"));
  PictureSize size{WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_WIDTH), WebPDemuxGetI(demux.get(), WEBP_FF_CANVAS_HEIGHT)};
  if (uint64_t(size.width) * size.height > max_pixels) return fail(too_many_pixels(size.width, size.height));
  WebPIterator frame;
  if (!WebPDemuxGetFrame(demux.get(), 1, &frame)) return fail(std::string("WebP without a picture"));
  bool ok = decodes(frame);
  WebPDemuxReleaseIterator(&frame);
  if (!ok) return fail(std::string("not a whole WebP picture: its first frame does not decode"));
  return size;
}

}  // namespace tarnel::platform::linux_desktop
