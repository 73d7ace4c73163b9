/*
 * Writes generated images to temporary files, reads them back and compares the pixels, checks the
 * conversions to 8 bits, RGBA and a white background on samples small enough to work out by hand,
 * and feeds the decoder files it must refuse. The source samples come from pattern, save_to
 * encodes them into a new file, and bytes_of pulls a pipeline's pixels for the comparison. Two of
 * the refused files are built byte by byte, the PNG with chunks from png_chunk and crc32. Each
 * test calls ensure_vips before it touches an image.
 */
#include "files/image/image_codec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "common/test_files.h"
#include "files/image/test_images.h"

namespace tarnel::files {
namespace {

using testing::make_raster;
using vips::VImage;

// A w x h image of `bands` samples in `format`, every sample different.
VImage pattern(int w, int h, int bands, VipsBandFormat format) {
  const size_t count = size_t(w) * h * bands;
  std::vector<uint16_t> wide(count);
  std::vector<uint8_t> narrow(count);
  for (size_t i = 0; i < count; ++i) {
    // Both steps are odd, so the low 16 bits repeat only after 65536 samples and the low 8 bits
    // after 256; a 7 x 5 image of 4 bands has 140.
    wide[i] = static_cast<uint16_t>(i * 2311 + 7);
    narrow[i] = static_cast<uint8_t>(i * 37 + 5);
  }
  // Alpha varies, but never fully transparent (formats may drop hidden colours).
  if (bands == 2 || bands == 4)
    for (size_t i = bands - 1; i < count; i += bands) wide[i] |= 0x8000, narrow[i] |= 0x80;
  // Any format but USHORT reads the byte buffer, so it must have one-byte samples.
  const void* data = format == VIPS_FORMAT_USHORT ? static_cast<const void*>(wide.data()) : narrow.data();
  VipsImage* image = vips_image_new_from_memory_copy(data, count * vips_format_sizeof(format), w, h, bands, format);
  // Bare memory says nothing about colour; this tag tells later conversions whether the bands are
  // grey or RGB, and how deep.
  const VipsInterpretation kind = bands >= 3 ? (format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_RGB16
                                                                             : VIPS_INTERPRETATION_sRGB)
                                             : (format == VIPS_FORMAT_USHORT ? VIPS_INTERPRETATION_GREY16
                                                                             : VIPS_INTERPRETATION_B_W);
  return VImage(image).copy(VImage::option()->set("interpretation", kind));
}

// Runs the whole pipeline. The size is in bytes, so a 16-bit sample takes two entries, and the
// buffer must go back through g_free.
std::vector<uint8_t> bytes_of(const VImage& image) {
  size_t size = 0;
  void* data = image.write_to_memory(&size);
  std::vector<uint8_t> out(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
  g_free(data);
  return out;
}

// O_EXCL makes the open fail on an existing file, so each call needs a new path. The path's
// extension also picks the encoder.
Status save_to(const VImage& image, const std::filesystem::path& path, const SaveOptions& options = {}) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  auto st = save_image(image, lower_extension(path), fd, options);
  ::close(fd);
  return st;
}

struct RoundTrip {
  // Becomes the suffix of the test's name, so it must be unique among the rows.
  const char* name;
  const char* ext;
  int bands;
  VipsBandFormat format;
  int tolerance;  // per sample; lossless formats 0
};

class FormatRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(FormatRoundTrip, DecodesWhatWasWritten) {
  ensure_vips();
  const RoundTrip& c = GetParam();
  testing::TempDir dir;
  const VImage source = pattern(7, 5, c.bands, c.format);
  const auto file = dir.path() / (std::string("f.") + c.ext);
  ASSERT_TRUE(save_to(source, file, SaveOptions{.jpeg_quality = 100}));
  auto loaded = open_image(file, Access::Sequential);
  ASSERT_TRUE(loaded) << loaded.error();
  ASSERT_EQ(loaded->width(), 7);
  ASSERT_EQ(loaded->height(), 5);
  // Lossless formats keep depth and bands; the rest are compared as RGBA.
  const bool exact_layout = c.tolerance == 0 && std::string(c.ext) != "webp" && std::string(c.ext) != "bmp" &&
                            std::string(c.ext) != "ico";
  // A 3-band bmp24 source gets an alpha of 255 here and the loaded image goes through the same
  // conversion below, so an opaque alpha that the format added or dropped does not count as a
  // difference.
  VImage want = exact_layout ? source : to_rgba8(c.ext == std::string("jpg") ? drop_alpha_8bit(source) : source);
  VImage got = exact_layout ? *loaded : to_rgba8(*loaded);
  EXPECT_EQ(got.format(), want.format());
  ASSERT_EQ(got.bands(), want.bands());
  const auto a = bytes_of(got), b = bytes_of(want);
  ASSERT_EQ(a.size(), b.size());
  int worst = 0;
  // Compares bytes, not samples. For the 16-bit rows that is enough because their tolerance is 0:
  // equal bytes mean equal samples.
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  EXPECT_LE(worst, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, FormatRoundTrip,
    ::testing::Values(RoundTrip{"png8grey", "png", 1, VIPS_FORMAT_UCHAR, 0},
                      RoundTrip{"png8rgb", "png", 3, VIPS_FORMAT_UCHAR, 0},
                      RoundTrip{"png8rgba", "png", 4, VIPS_FORMAT_UCHAR, 0},
                      RoundTrip{"png16grey", "png", 1, VIPS_FORMAT_USHORT, 0},
                      RoundTrip{"png16greyalpha", "png", 2, VIPS_FORMAT_USHORT, 0},
                      RoundTrip{"png16rgb", "png", 3, VIPS_FORMAT_USHORT, 0},
                      RoundTrip{"png16rgba", "png", 4, VIPS_FORMAT_USHORT, 0},
                      RoundTrip{"tiff16rgba", "tiff", 4, VIPS_FORMAT_USHORT, 0},
                      RoundTrip{"webp", "webp", 4, VIPS_FORMAT_UCHAR, 0},
                      RoundTrip{"bmp24", "bmp", 3, VIPS_FORMAT_UCHAR, 0},
                      RoundTrip{"bmp32", "bmp", 4, VIPS_FORMAT_UCHAR, 0},
                      RoundTrip{"ico", "ico", 4, VIPS_FORMAT_UCHAR, 0},
                      RoundTrip{"jpg", "jpg", 3, VIPS_FORMAT_UCHAR, 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageCodec, GifGivesItsFirstFrame) {
  ensure_vips();
  testing::TempDir dir;
  // Two frames of 4 x 3: red over blue.
  auto frames = make_raster(4, 6, 3, [](uint32_t, uint32_t y, int c) -> uint8_t {
    return (y < 3 ? c == 0 : c == 2) ? 255 : 0;
  });
  VImage image = from_raster(frames).copy();
  // Six rows at a page height of 3 make two frames; without this the encoder would see a single 4
  // x 6 picture.
  image.set("page-height", 3);
  ASSERT_TRUE(save_to(image, dir.path() / "anim.gif"));
  auto first = open_image(dir.path() / "anim.gif", Access::Sequential);
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(first->height(), 3);
  auto rgba = to_raster(to_rgba8(*first));
  EXPECT_EQ(std::vector<uint8_t>(rgba->pixels.begin(), rgba->pixels.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST(ImageCodec, FlatteningPutsTransparentPixelsOnWhite) {
  ensure_vips();
  // Black pixels make the colour term zero, so the result shows the share of white alone.
  auto rgba = make_raster(3, 1, 4, [](uint32_t x, uint32_t, int c) -> uint8_t {
    const uint8_t alpha[] = {0, 128, 255};
    return c == 3 ? alpha[x] : 0;
  });
  auto flat = to_raster(flatten_over_white(from_raster(rgba)));
  ASSERT_TRUE(flat);
  // (0·a + (255−a)·255) / 255 rounded down: 255, 127, 0.
  EXPECT_EQ(flat->pixels, (std::vector<uint8_t>{255, 255, 255, 127, 127, 127, 0, 0, 0}));
}

TEST(ImageCodec, GreyIsSpreadToRgbWithItsAlpha) {
  ensure_vips();
  auto grey = to_raster(to_rgba8(from_raster(make_raster(2, 1, 1, [](uint32_t x, uint32_t, int) -> uint8_t {
    return 10 + x;
  }))));
  EXPECT_EQ(grey->pixels, (std::vector<uint8_t>{10, 10, 10, 255, 11, 11, 11, 255}));
  // Here the second band is a real alpha and must come through as 99, where the one-band image
  // above was given 255.
  auto grey_alpha = to_raster(to_rgba8(from_raster(make_raster(1, 1, 2, [](uint32_t, uint32_t, int c) -> uint8_t {
    return c == 0 ? 7 : 99;
  }))));
  EXPECT_EQ(grey_alpha->pixels, (std::vector<uint8_t>{7, 7, 7, 99}));
}

TEST(ImageCodec, SixteenBitSamplesRoundToEightBits) {
  ensure_vips();
  VipsImage* raw = vips_image_new_from_memory_copy(std::array<uint16_t, 3>{65535, 32896, 128}.data(), 6, 3, 1, 1,
                                                   VIPS_FORMAT_USHORT);
  // 65535 / 257 = 255, 32896 / 257 = 128, and 128 / 257 = 0.498 rounds to 0; 129 would be the
  // first value to give 1.
  EXPECT_EQ(to_raster(to_8bit(VImage(raw)))->pixels, (std::vector<uint8_t>{255, 128, 0}));
}

TEST(ImageCodec, RefusesWhatItCannotOrMustNotDecode) {
  ensure_vips();
  testing::TempDir dir;
  const auto png = dir.path() / "real.png";
  ASSERT_TRUE(save_to(pattern(4, 4, 3, VIPS_FORMAT_UCHAR), png));
  // Chosen by extension: PNG bytes under another name do not open.
  std::filesystem::copy_file(png, dir.path() / "looks.jpg");
  std::filesystem::copy_file(png, dir.path() / "noext");
  ::mkfifo((dir.path() / "pipe.png").c_str(), 0600);
  // A bitmap header that claims 30000 x 30000 pixels.
  std::string bmp = "BM" + std::string(12, '\0') + std::string(40, '\0');
  // The pixel data starts after the 14-byte file header and the 40-byte info header: 54. One byte
  // is enough, as the field is little-endian and its other bytes are already zero.
  bmp[10] = 54;
  bmp[14] = 40;
  auto put32 = [&](size_t at, uint32_t v) { std::memcpy(bmp.data() + at, &v, 4); };
  // 30000 x 30000 x 3 bytes is 2.7 GB, far above the 512 MiB limit.
  put32(18, 30000);
  put32(22, 30000);
  bmp[26] = 1;
  bmp[28] = 24;
  testing::put(dir.path() / "huge.bmp", bmp);
  for (const char* name : {"looks.jpg", "noext", "pipe.png", "huge.bmp", "missing.png"}) {
    auto image = open_image(dir.path() / name, Access::Random);
    EXPECT_FALSE(image) << name;
    if (!image) {
      EXPECT_FALSE(image.error().empty());
    }
  }
  // No pixels follow the header, so a truncation error would also count as a failure above; the
  // text shows that the size was the reason.
  EXPECT_NE(open_image(dir.path() / "huge.bmp", Access::Random).error().find("too large"), std::string::npos);
}

// The CRC-32 that PNG uses, one bit at a time. 0 - (crc & 1) is all ones when the low bit is set
// and zero otherwise, so the polynomial is applied without a branch. For the bytes "IEND" it gives
// 0xae426082.
uint32_t crc32(std::string_view bytes) {
  uint32_t crc = 0xffffffff;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// Length, type, data, checksum. The length counts the data alone while the checksum also covers
// the type: a 13-byte IHDR states 13 and takes 25 bytes in all.
std::string png_chunk(std::string_view type, std::string_view data) {
  auto be32 = [](uint32_t v) {
    return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
  };
  const std::string body = std::string(type) + std::string(data);
  return be32(static_cast<uint32_t>(data.size())) + body + be32(crc32(body));
}

TEST(ImageCodec, LargeImagesAreRefusedBeforeDecoding) {
  ensure_vips();
  testing::TempDir dir;
  // The header of an 8200 x 8200 16-bit RGBA PNG: 538 MB of pixels.
  const std::string ihdr{"\x00\x00\x20\x08\x00\x00\x20\x08\x10\x06\x00\x00\x00", 13};
  // The length is passed explicitly because the bytes contain zeros, at which a plain literal
  // would end.
  const std::string idat{"\x78\x9c\x03\x00\x00\x00\x00\x01", 8};
  testing::put(dir.path() / "big.png", std::string("\x89PNG\r\n\x1a\n") + png_chunk("IHDR", ihdr) +
                                           png_chunk("IDAT", idat) + png_chunk("IEND", ""));
  // 8200 x 8200 pixels of 8 bytes are 537920000, just 1049088 over the limit; 8192 x 8192 would
  // meet it exactly.
  auto image = open_image(dir.path() / "big.png", Access::Random);
  ASSERT_FALSE(image);
  EXPECT_NE(image.error().find("more than the 536870912 allowed"), std::string::npos) << image.error();
}

}  // namespace
}  // namespace tarnel::files
