/*
 * Opens image files as libvips images, converts their sample layouts and writes them out again.
 * The extension picks the route: a libvips loader or saver, or the bitmap and icon codecs working
 * on bytes in memory. Opening measures the decoded size, reserves it in the process-wide budget
 * and ties that reservation to the returned image. The libvips pipelines are lazy, so a damaged
 * file may show up only when pixels are pulled. The conversion helpers let libvips exceptions
 * through, while the functions that return a Result or Status around libvips calls turn them into
 * error text.
 */
#include "files/image/image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>

#include <fmt/format.h>

#include "common/os_error.h"
#include "files/image/bmp_codec.h"
#include "files/image/image_budget.h"
#include "files/image/ico_codec.h"
#include "common/regular_file.h"

namespace tarnel::files {

using vips::VImage;
using vips::VOption;

namespace {

// Loaders that read from a source, by extension.
const char* source_loader_for(std::string_view ext) {
  if (ext == "png") return "pngload_source";
  if (ext == "jpg" || ext == "jpeg") return "jpegload_source";
  if (ext == "webp") return "webpload_source";
  if (ext == "gif") return "gifload_source";
  if (ext == "tif" || ext == "tiff") return "tiffload_source";
  // No loader is not yet an error: open_image() still accepts bmp and ico.
  return nullptr;
}

Result<std::string> read_bounded(int fd) {
  struct stat st {};
  ::fstat(fd, &st);
  // A bitmap is at most its pixels plus headers; anything far larger is not
  // worth reading to find out.
  if (static_cast<uint64_t>(st.st_size) > kMaxDecodeBytes + (size_t{1} << 20)) return fail("Image file is too large");
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  size_t got = 0;
  // A read may return less than asked for, so it repeats until the size found above is reached. If
  // the file shrank meanwhile, the loop ends early and the resize drops the unread tail.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(last_os_error()));
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// The file's bytes die with this function, so the image returned must own its pixels:
// from_raster() copies them, and the PNG route renders into memory before returning.
Result<VImage> load_own_format(int fd, std::string_view ext) {
  auto bytes = read_bounded(fd);
  if (!bytes) return std::unexpected(bytes.error());
  if (ext == "bmp") {
    auto raster = decode_bmp(*bytes, kMaxDecodeBytes);
    if (!raster) return std::unexpected(raster.error());
    return from_raster(*raster);
  }
  auto icon = decode_ico(*bytes, kMaxDecodeBytes);
  if (!icon) return std::unexpected(icon.error());
  if (auto* raster = std::get_if<Raster8>(&*icon)) return from_raster(*raster);
  const std::string_view png = std::get<IconPng>(*icon).png;
  // The PNG loader reads from the buffer lazily: decode while it lives.
  VImage image;
  VImage::call("pngload_source", VImage::option()
                                     ->set("source", vips::VSource::new_from_memory(png.data(), png.size()))
                                     ->set("fail_on", VIPS_FAIL_ON_ERROR)
                                     ->set("out", &image));
  // The loader has read just the header here, so an oversized icon is refused before copy_memory()
  // decodes it. Widening to 64 bits first keeps the product from overflowing an int.
  const uint64_t need = uint64_t{static_cast<uint32_t>(image.width())} * static_cast<uint32_t>(image.height()) *
                        image.bands() * vips_format_sizeof(image.format());
  if (need > kMaxDecodeBytes) return fail("Icon image is too large");
  return image.copy_memory();
}

size_t sample_bytes(VipsBandFormat format) { return vips_format_sizeof(format); }

// Grey, grey+alpha, RGB or RGBA of 8-bit, 16-bit or float samples in sRGB.
VImage normalise(VImage image) {
  // Only the colour spaces listed here are converted; grey and RGB kinds keep theirs.
  const VipsInterpretation kind = image.interpretation();
  if (kind == VIPS_INTERPRETATION_CMYK || kind == VIPS_INTERPRETATION_LAB || kind == VIPS_INTERPRETATION_LABS ||
      kind == VIPS_INTERPRETATION_XYZ || kind == VIPS_INTERPRETATION_scRGB)
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  // Further bands are dropped, so a six-band image keeps its first four.
  if (image.bands() > 4) image = image.extract_band(0, VImage::option()->set("n", 4));
  const VipsBandFormat format = image.format();
  if (format != VIPS_FORMAT_UCHAR && format != VIPS_FORMAT_USHORT && format != VIPS_FORMAT_FLOAT)
    image = image.cast(VIPS_FORMAT_FLOAT);
  return image;
}

}  // namespace

void ensure_vips() {
  static std::once_flag once;
  // Threads may arrive here together: one runs the setup and the others wait until it is done.
  std::call_once(once, [] {
    if (VIPS_INIT("tarnel") != 0) std::abort();
    // Turns off the operation cache. Cached operations would keep references to their images, and
    // with them the budget shares those images hold.
    vips_cache_set_max(0);
    // Our pipelines are bound by one decoder and one encoder, each on one
    // thread, so more workers only add buffers (docs/measurements.md). A
    // user's VIPS_CONCURRENCY still wins.
    if (std::getenv("VIPS_CONCURRENCY") == nullptr) vips_concurrency_set(1);
    vips_leak_set(FALSE);
  });
}

std::string take_vips_error(const vips::VError& error) {
  std::string text = error.what();
  // libvips appends to one shared error buffer. Left uncleared, this message would show up again
  // in front of the next failure's.
  vips_error_clear();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  // Several lines of one failure read better as one.
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text.empty() ? "image error" : text;
}

std::string lower_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // A leading dot names a hidden file, not an extension: ".png" gives an empty string, "a.b.PNG"
  // gives "png".
  if (dot == std::string::npos || dot == 0) return {};
  std::string ext = name.substr(dot + 1);
  // tolower() is undefined for negative values, which a plain char can hold for non-ASCII bytes;
  // hence the cast.
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

Result<VImage> open_image(const std::filesystem::path& path, Access access) {
  ensure_vips();
  const std::string ext = lower_extension(path);
  const char* loader = source_loader_for(ext);
  if (loader == nullptr && ext != "bmp" && ext != "ico")
    return fail("The image format could not be determined");
  // A pipe under an image's name is refused, never waited on.
  auto file = open_regular_file(path);
  if (!file) return std::unexpected(file.error());
  try {
    VImage image;
    if (loader == nullptr) {
      auto own = load_own_format(file->fd(), ext);
      if (!own) return own;
      image = *own;
    } else {
      vips::VSource source = vips::VSource::new_from_descriptor(file->fd());
      // Sequential access streams rows from top to bottom, so the caller must read them in that
      // order. Random access decodes into memory instead. With fail_on set, damaged data raises an
      // error rather than yielding a partly filled picture.
      VImage::call(loader, VImage::option()
                               ->set("source", source)
                               ->set("access", access == Access::Sequential ? VIPS_ACCESS_SEQUENTIAL
                                                                            : VIPS_ACCESS_RANDOM)
                               ->set("memory", access == Access::Random)
                               ->set("fail_on", VIPS_FAIL_ON_ERROR)
                               ->set("out", &image));
    }
    // A 300x200 grey image of 8 bits counts 60000 bytes. This is measured before normalise(), in
    // the file's own sample format.
    const uint64_t bytes = uint64_t{static_cast<uint32_t>(image.width())} * static_cast<uint32_t>(image.height()) *
                           image.bands() * sample_bytes(image.format());
    if (bytes > kMaxDecodeBytes)
      return fail(fmt::format("Image of {}x{} pixels needs {} bytes, more than the {} allowed", image.width(),
                              image.height(), bytes, kMaxDecodeBytes));
    // Nothing is decoded yet: the share is taken (or waited for) first, and
    // given back when the last image built on this one is let go.
    auto share = image_budget().take(bytes);
    if (!share) return std::unexpected(share.error());
    VImage out = normalise(image);
    // The image object now owns the share and deletes it when its last reference goes. Images
    // derived from it hold such references, so the share outlives the caller's own handle. Until
    // release() runs, the unique_ptr returns the bytes if normalise() throws.
    g_object_set_data_full(G_OBJECT(out.get_image()), "tarnel-image-budget", share->release(),
                           +[](gpointer p) { delete static_cast<ImageBudget::Share*>(p); });
    return out;
  } catch (const vips::VError& error) {
    return fail(take_vips_error(error));
  }
}

// The band count alone decides: two bands are grey with alpha, four are RGB with alpha.
bool has_alpha(const VImage& image) { return image.bands() == 2 || image.bands() == 4; }

VImage to_8bit(const VImage& image) {
  switch (image.format()) {
    case VIPS_FORMAT_UCHAR:
      return image;
    case VIPS_FORMAT_USHORT:
      // 65535 / 257 is exactly 255, so the full 16-bit range maps onto the 8-bit one. The cast
      // cuts off fractions, so rint() has to come first.
      return image.linear(1.0 / 257.0, 0.0).rint().cast(VIPS_FORMAT_UCHAR);
    default:
      // Float samples are scaled from 0..1: 0.5 becomes 127.5 and rounds to 128.
      return image.linear(255.0, 0.0).rint().cast(VIPS_FORMAT_UCHAR);
  }
}

VImage to_rgba8(const VImage& image) {
  VImage out = to_8bit(image);
  switch (out.bands()) {
    case 1:
      // Joining grey bands does not make them RGB to libvips; the copy relabels the result without
      // changing pixels.
      return VImage::bandjoin({out, out, out}).bandjoin_const({255.0}).copy(
          VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    case 2: {
      VImage grey = out.extract_band(0);
      return VImage::bandjoin({grey, grey, grey, out.extract_band(1)})
          .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    }
    case 3:
      return out.bandjoin_const({255.0});
    default:
      return out;
  }
}

VImage drop_alpha_8bit(const VImage& image) {
  VImage out = to_8bit(image);
  // Alpha is cut off, not blended, so a fully transparent red pixel comes out as plain red.
  // flatten_over_white() is the one that blends.
  if (out.bands() == 2) return out.extract_band(0);
  if (out.bands() == 4) return out.extract_band(0, VImage::option()->set("n", 3));
  return out;
}

VImage flatten_over_white(const VImage& image) {
  if (!has_alpha(image)) {
    // Opaque pixels are unchanged by the blend: skip its arithmetic.
    const VImage rgb = to_8bit(image);
    if (rgb.bands() == 3) return rgb;
    return VImage::bandjoin({rgb, rgb, rgb}).copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
  }
  // Each colour is mixed with white by its alpha: 100 at alpha 128 gives (100 * 128 + 127 * 255) /
  // 255 = 177.2, floored to 177.
  const VImage rgba = to_rgba8(image);
  const VImage rgb = rgba.extract_band(0, VImage::option()->set("n", 3));
  const VImage alpha = rgba.extract_band(3);
  // Exact in float: the numerator is an integer below 2^16.
  return ((rgb * alpha + (255 - alpha) * 255) / 255).floor().cast(VIPS_FORMAT_UCHAR);
}

Result<Raster8> to_raster(const VImage& image8) {
  try {
    size_t size = 0;
    // Expects 8-bit samples, as the bytes are taken over one per sample. This call runs the whole
    // pipeline, so decoding errors surface here. The buffer belongs to us and is freed with
    // g_free() once copied.
    void* data = image8.write_to_memory(&size);
    Raster8 raster{static_cast<uint32_t>(image8.width()), static_cast<uint32_t>(image8.height()), image8.bands(),
                   std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size)};
    g_free(data);
    return raster;
  } catch (const vips::VError& error) {
    return fail(take_vips_error(error));
  }
}

VImage from_raster(const Raster8& raster) {
  VipsImage* image = vips_image_new_from_memory_copy(raster.pixels.data(), raster.pixels.size(),
                                                     static_cast<int>(raster.width), static_cast<int>(raster.height),
                                                     raster.channels, VIPS_FORMAT_UCHAR);
  // Failure is thrown, not returned, so callers need a handler for VError; open_image() has one
  // around its use.
  if (image == nullptr) throw vips::VError();
  // The wrapper takes over the reference and releases it, so there is no unref here.
  VImage out(image);
  const VipsInterpretation kind = raster.channels >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
  return out.copy(VImage::option()->set("interpretation", kind));
}

namespace {

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(os_error_text(last_os_error()));
    // A write may take only part of the bytes; the rest goes out in the next round.
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok();
}

// The image in the layout the format's libvips saver takes, its suffix and
// the saver's options; no suffix for a format libvips does not write.
struct Prepared {
  VImage image;
  const char* suffix = nullptr;
  // Handed to a single save call, which consumes it, so it must not be reused or deleted
  // afterwards. It is null whenever the suffix is, so the refusal path has nothing to free.
  VOption* options = nullptr;
};

Prepared prepare(const VImage& image, std::string_view ext, const SaveOptions& opts) {
  if (ext == "jpg" || ext == "jpeg")
    return {drop_alpha_8bit(image), ".jpg", VImage::option()->set("Q", opts.jpeg_quality)};
  if (ext == "png") {
    // PNG keeps 8-bit and 16-bit samples as they are, but has no float format.
    VImage out = image.format() == VIPS_FORMAT_FLOAT ? to_8bit(image) : image;
    VOption* options = VImage::option();
    // Lets the encoder choose a filter for each row, which tends to shrink the file at the cost of
    // time.
    if (opts.png_adaptive_filters) options->set("filter", VIPS_FOREIGN_PNG_FILTER_ALL);
    return {out, ".png", options};
  }
  if (ext == "webp") return {to_rgba8(image), ".webp", VImage::option()->set("lossless", true)};
  if (ext == "gif") return {to_8bit(image), ".gif", VImage::option()};
  // TIFF takes the image unchanged, float samples included.
  if (ext == "tif" || ext == "tiff") return {image, ".tif", VImage::option()};
  return {image, nullptr, nullptr};
}

}  // namespace

Result<std::string> encode_image(const VImage& image, std::string_view ext, const SaveOptions& opts) {
  try {
    if (ext == "bmp") {
      auto raster = to_raster(to_8bit(image));
      if (!raster) return std::unexpected(raster.error());
      return encode_bmp(*raster);
    }
    if (ext == "ico") {
      // Checked before any encoding: the icon directory has one byte per side and cannot express
      // more than 256.
      if (image.width() > static_cast<int>(kMaxIconSide) || image.height() > static_cast<int>(kMaxIconSide))
        return fail(fmt::format("An icon is at most {0}x{0} pixels; this image is {1}x{2}", kMaxIconSide,
                                image.width(), image.height()));
      // Calls itself once with "png", which takes the libvips route below and does not recurse
      // further.
      auto png = encode_image(to_rgba8(image), "png", SaveOptions{.png_adaptive_filters = true});
      if (!png) return png;
      return encode_ico(*png, static_cast<uint32_t>(image.width()), static_cast<uint32_t>(image.height()));
    }
    Prepared p = prepare(image, ext, opts);
    if (p.suffix == nullptr) return fail(fmt::format("The image format \"{}\" cannot be written", ext));
    void* buf = nullptr;
    size_t size = 0;
    p.image.write_to_buffer(p.suffix, &buf, &size, p.options);
    std::string bytes(static_cast<const char*>(buf), size);
    g_free(buf);
    return bytes;
  } catch (const vips::VError& error) {
    return fail(take_vips_error(error));
  }
}

Status save_image(const VImage& image, std::string_view ext, int fd, const SaveOptions& opts) {
  // These two are built completely in memory before the first byte is written. The other formats
  // stream to the descriptor while encoding, so a failure midway can leave a partial file behind.
  if (ext == "bmp" || ext == "ico") {
    auto bytes = encode_image(image, ext, opts);
    if (!bytes) return std::unexpected(bytes.error());
    return write_all(fd, *bytes);
  }
  try {
    Prepared p = prepare(image, ext, opts);
    if (p.suffix == nullptr) return fail(fmt::format("The image format \"{}\" cannot be written", ext));
    p.image.write_to_target(p.suffix, vips::VTarget::new_to_descriptor(fd), p.options);
    return ok();
  } catch (const vips::VError& error) {
    return fail(take_vips_error(error));
  }
}

}  // namespace tarnel::files
