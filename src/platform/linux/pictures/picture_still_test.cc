// Art made into one still PNG: each format's first frame, decoded whole,
// averaged down to the side shown; animations and broken GIF codes.
#include <png.h>
#include <webp/encode.h>

#include <cstdio>
#include <csetjmp>
// jpeglib.h expects FILE and size_t declared before it.
#include <jpeglib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "media/media_loop.h"
#include "platform/linux/pictures/picture_check.h"
#include "platform/linux/pictures/picture_decoders.h"
#include "platform/linux/pictures/picture_shrink.h"
#include "platform/linux/testing/test_gif.h"
#include "platform/linux/testing/test_pictures.h"

namespace tarnel::platform::linux_desktop {
namespace {

using Rgba = std::array<uint8_t, 4>;
using PixelAt = std::function<Rgba(uint32_t x, uint32_t y)>;


Pixels pixels_of(PictureSize size, const PixelAt& at) {
  Pixels p{size, std::vector<uint8_t>(size_t(size.width) * size.height * 4)};
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x) {
      Rgba c = at(x, y);
      std::copy(c.begin(), c.end(), &p.rgba[(size_t(y) * size.width + x) * 4]);
    }
  return p;
}

// The still picture's PNG read back by libpng's simple reader.
Pixels read_png(const std::vector<uint8_t>& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  image.format = PNG_FORMAT_RGBA;
  Pixels out{{image.width, image.height}, std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return {};
  return out;
}

Pixels read_jpeg(const std::vector<uint8_t>& jpeg) {
  jpeg_decompress_struct d{};
  jpeg_error_mgr errors{};
  d.err = jpeg_std_error(&errors);
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, jpeg.data(), jpeg.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_RGB;
  jpeg_start_decompress(&d);
  Pixels out{{d.output_width, d.output_height}, std::vector<uint8_t>(size_t(d.output_width) * d.output_height * 4)};
  std::vector<uint8_t> row(size_t(d.output_width) * 3);
  while (d.output_scanline < d.output_height) {
    uint8_t* rgba = &out.rgba[size_t(d.output_scanline) * d.output_width * 4];
    JSAMPROW r = row.data();
    jpeg_read_scanlines(&d, &r, 1);
    for (size_t x = 0; x < d.output_width; ++x) {
      std::copy_n(&row[x * 3], 3, &rgba[x * 4]);
      rgba[x * 4 + 3] = 255;
    }
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

// The still picture read back by the library of the kind its label names;
// nothing when the bytes are not of that kind.
Pixels read_still(const StillPicture& still) {
  std::string head(still.bytes.begin(), still.bytes.begin() + std::min<size_t>(8, still.bytes.size()));
  if (still.mime == "image/png" && head == "\x89PNG\r\n\x1a\n") return read_png(still.bytes);
  if (still.mime == "image/jpeg" && head.starts_with("\xff\xd8\xff")) return read_jpeg(still.bytes);
  ADD_FAILURE() << "labelled " << still.mime << ", begins " << ::testing::PrintToString(head);
  return {};
}

Rgba pixel(const Pixels& p, uint32_t x, uint32_t y) {
  const uint8_t* c = &p.rgba[(size_t(y) * p.size.width + x) * 4];
  return {c[0], c[1], c[2], c[3]};
}

// Written by libpng's own writer, as an image tool would.
std::string png_of(const Pixels& p, bool interlaced = false) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out, [](png_structp s, png_bytep d, size_t n) { static_cast<std::string*>(png_get_io_ptr(s))->append(reinterpret_cast<char*>(d), n); },
      nullptr);
  png_set_IHDR(png, info, p.size.width, p.size.height, 8, PNG_COLOR_TYPE_RGBA,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_bytep> rows(p.size.height);
  for (uint32_t y = 0; y < p.size.height; ++y) rows[y] = const_cast<uint8_t*>(&p.rgba[size_t(y) * p.size.width * 4]);
  png_set_rows(png, info, rows.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// In CMYK, as Adobe's tools store it (inverted: 255 is no ink), when asked;
// with an Exif orientation tag when one is given.
std::string jpeg_of(const Pixels& p, bool cmyk = false, int orientation = 0) {
  jpeg_compress_struct c{};
  jpeg_error_mgr errors{};
  c.err = jpeg_std_error(&errors);
  jpeg_create_compress(&c);
  unsigned char* data = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &data, &size);
  c.image_width = p.size.width;
  c.image_height = p.size.height;
  const int n = cmyk ? 4 : 3;
  c.input_components = n;
  c.in_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 95, TRUE);
  jpeg_start_compress(&c, TRUE);
  if (orientation) {
    // A big-endian TIFF header, one directory of one entry: the tag.
    std::string exif = std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0", 25) +
                       char(orientation) + std::string(6, '\0');
    jpeg_write_marker(&c, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(exif.data()), unsigned(exif.size()));
  }
  std::vector<uint8_t> row(size_t(p.size.width) * n);
  for (uint32_t y = 0; y < p.size.height; ++y) {
    for (uint32_t x = 0; x < p.size.width; ++x) {
      std::copy_n(&p.rgba[(size_t(y) * p.size.width + x) * 4], 3, &row[size_t(x) * n]);
      if (cmyk) row[size_t(x) * n + 3] = 255;
    }
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&c, &r, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  std::string out(reinterpret_cast<char*>(data), size);
  std::free(data);
  return out;
}

std::string webp_of(const Pixels& p) {
  uint8_t* data = nullptr;
  size_t size = WebPEncodeLosslessRGBA(p.rgba.data(), int(p.size.width), int(p.size.height), int(p.size.width * 4), &data);
  std::string out(reinterpret_cast<char*>(data), size);
  WebPFree(data);
  return out;
}

std::string le32(uint32_t v) { return {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24)}; }
std::string le24(uint32_t v) { return le32(v).substr(0, 3); }

// Bottom-up rows of three bytes, blue first, each padded to four bytes.
std::string bmp_of(const Pixels& p) {
  uint32_t stride = (p.size.width * 3 + 3) & ~3u;
  std::string rows;
  for (uint32_t y = p.size.height; y-- > 0;) {
    std::string row;
    for (uint32_t x = 0; x < p.size.width; ++x) {
      Rgba c = pixel(p, x, y);
      row += {char(c[2]), char(c[1]), char(c[0])};
    }
    row.resize(stride, '\0');
    rows += row;
  }
  std::string info = le32(40) + le32(p.size.width) + le32(p.size.height) + std::string("\x01\x00\x18\x00", 4) +
                     le32(0) + le32(uint32_t(rows.size())) + std::string(16, '\0');
  return "BM" + le32(uint32_t(14 + info.size() + rows.size())) + le32(0) + le32(54) + info + rows;
}

// The colours of the GIF tests' global table (test_gif::header) by index.
Rgba gif_colour(uint8_t i) { return {i, uint8_t(255 - i), uint8_t(i / 2), 255}; }

std::string gif_of(PictureSize size, const std::function<uint8_t(uint32_t, uint32_t)>& index) {
  std::vector<uint8_t> indices;
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x) indices.push_back(index(x, y));
  return test_gif::header(size.width, size.height) + test_gif::frame({0, 0, size.width, size.height}, indices) + ";";
}

bool near(Rgba a, Rgba b, int tolerance) {
  for (int i = 0; i < 4; ++i)
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  return true;
}

std::string text(Rgba c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," + std::to_string(c[3]);
}

TEST(StillPicture, EachFormatComesOutAsOnePngOfTheSideShown) {
  // Two halves of plain colours, wider than tall: what the views draw at
  // most, its proportions kept.
  const PictureSize size{1200, 600};
  const Rgba left{200, 40, 40, 255}, right{30, 60, 220, 255};
  Pixels halves = pixels_of(size, [&](uint32_t x, uint32_t) { return x < size.width / 2 ? left : right; });
  // In the GIF's table: the nearest of its colours.
  std::string gif = gif_of(size, [&](uint32_t x, uint32_t) { return uint8_t(x < size.width / 2 ? 200 : 30); });
  struct Case {
    const char* what;
    std::string bytes;
    Rgba left, right;
    int tolerance;
  };
  const Case cases[] = {
      {"png", png_of(halves), left, right, 0},
      {"png, interlaced", png_of(halves, true), left, right, 0},
      {"jpeg", jpeg_of(halves), left, right, 16},
      {"jpeg in cmyk", jpeg_of(halves, true), left, right, 16},
      {"webp", webp_of(halves), left, right, 0},
      {"bmp", bmp_of(halves), left, right, 0},
      {"gif", gif, gif_colour(200), gif_colour(30), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto still = still_picture(bytes_of(c.bytes));
    ASSERT_TRUE(still) << still.error();
    EXPECT_EQ(still->source, size);
    EXPECT_EQ(still->size, (PictureSize{kMaxStillSide, kMaxStillSide / 2}));
    Pixels shown = read_still(*still);
    ASSERT_EQ(shown.size, still->size);
    for (uint32_t y : {0u, still->size.height - 1}) {
      EXPECT_TRUE(near(pixel(shown, 0, y), c.left, c.tolerance)) << text(pixel(shown, 0, y));
      EXPECT_TRUE(near(pixel(shown, still->size.width - 1, y), c.right, c.tolerance))
          << text(pixel(shown, still->size.width - 1, y));
    }
  }
}

TEST(StillPicture, AJpegIsTurnedAsItsOrientationTagSays) {
  // Quarters of red, blue / green, white, turned as a camera tags them.
  const Rgba r{220, 30, 30, 255}, b{30, 30, 220, 255}, g{30, 200, 30, 255}, w{250, 250, 250, 255};
  Pixels quarters = pixels_of({40, 20}, [&](uint32_t x, uint32_t y) { return y < 10 ? (x < 20 ? r : b) : (x < 20 ? g : w); });
  struct Case {
    int orientation;
    std::array<Rgba, 4> corners;  // top left, top right, bottom left, bottom right
  };
  const Case cases[] = {
      {1, {r, b, g, w}}, {2, {b, r, w, g}}, {3, {w, g, b, r}}, {4, {g, w, r, b}},
      {5, {r, g, b, w}}, {6, {g, r, w, b}}, {7, {w, b, g, r}}, {8, {b, w, r, g}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.orientation);
    auto still = still_picture(bytes_of(jpeg_of(quarters, false, c.orientation)));
    ASSERT_TRUE(still) << still.error();
    PictureSize turned = c.orientation >= 5 ? PictureSize{20, 40} : PictureSize{40, 20};
    EXPECT_EQ(still->source, turned);
    Pixels shown = read_still(*still);
    ASSERT_EQ(shown.size, turned);
    const uint32_t right = turned.width - 3, bottom = turned.height - 3;
    const std::pair<uint32_t, uint32_t> at[] = {{2, 2}, {right, 2}, {2, bottom}, {right, bottom}};
    for (int i = 0; i < 4; ++i)
      EXPECT_TRUE(near(pixel(shown, at[i].first, at[i].second), c.corners[i], 24))
          << "corner " << i << ": " << text(pixel(shown, at[i].first, at[i].second));
  }
}

TEST(StillPicture, ShrinkingAveragesThePixelsFallingOnEachAndTransparentOnesLendNoColour) {
  // Four columns onto two, two rows onto one.
  ShrinkingRows rows({4, 2}, 2);
  const uint8_t top[] = {100, 0, 0, 255, 200, 0, 0, 255, /**/ 0, 0, 90, 255, 255, 255, 255, 0};
  const uint8_t bottom[] = {100, 0, 0, 255, 200, 0, 0, 255, /**/ 0, 0, 30, 255, 255, 255, 255, 0};
  rows.add(top);
  rows.add(bottom);
  Pixels shown = rows.take();
  ASSERT_EQ(shown.size, (PictureSize{2, 1}));
  EXPECT_EQ(pixel(shown, 0, 0), (Rgba{150, 0, 0, 255}));
  // Half its pixels transparent: half as opaque, the colour of the others.
  EXPECT_EQ(pixel(shown, 1, 0), (Rgba{0, 0, 60, 128}));
  // Nothing smaller grows.
  EXPECT_EQ(fit_within({200, 100}, kMaxStillSide), (PictureSize{200, 100}));
  EXPECT_EQ(fit_within({9'000'000, 1}, kMaxStillSide), (PictureSize{kMaxStillSide, 1}));
}

TEST(StillPicture, APhotoComesOutAsAJpegAndFlatArtOrAnythingTransparentAsAPng) {
  uint32_t seed = 1;
  auto noise = [&](uint8_t alpha) {
    return pixels_of({400, 400}, [&, alpha](uint32_t x, uint32_t y) {
      seed = seed * 1103515245 + 12345;
      return Rgba{uint8_t(x / 2 + (seed >> 16 & 15)), uint8_t(y / 2), uint8_t(seed >> 20), alpha};
    });
  };
  Pixels photo = noise(255), see_through = noise(128);
  Pixels flat = pixels_of({400, 400}, [](uint32_t x, uint32_t y) { return (x / 50 + y / 50) % 2 ? Rgba{250, 250, 250, 255} : Rgba{10, 10, 10, 255}; });
  struct Case {
    const char* what;
    std::string bytes;
    std::string mime;
  };
  const Case cases[] = {
      {"photo", png_of(photo), "image/jpeg"},
      {"photo with a little transparency", png_of(see_through), "image/png"},
      {"flat art", png_of(flat), "image/png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto still = still_picture(bytes_of(c.bytes));
    ASSERT_TRUE(still) << still.error();
    EXPECT_EQ(still->mime, c.mime);
    EXPECT_EQ(read_still(*still).size, still->size);
    // The page is told what the bytes are.
    EXPECT_TRUE(media::album_art_data_url(still->bytes).starts_with("data:" + c.mime + ";base64,"));
  }
  // The photo's JPEG is the smaller by far.
  auto still = still_picture(bytes_of(png_of(photo)));
  ShrinkingRows rows(photo.size, kMaxStillSide);
  for (uint32_t y = 0; y < photo.size.height; ++y) rows.add(&photo.rgba[size_t(y) * photo.size.width * 4]);
  auto as_png = encode_png(rows.take());
  ASSERT_TRUE(still && as_png);
  EXPECT_LT(still->bytes.size() * 3, as_png->size());
}

// --- Animations: the first frame alone -------------------------------------

std::string be32(uint32_t v) { return test_png::be32(v); }

// A PNG whose still picture (its IDAT) is red, followed by `frames` frames
// of an animation in blue, as an animated PNG holds them.
std::string animated_png(PictureSize still, uint32_t frames) {
  using test_png::chunk;
  std::string red_rows, blue_row = std::string(1, '\0') + std::string("\x00\x00\xff", 3);
  for (uint32_t y = 0; y < still.height; ++y) {
    red_rows += '\0';
    for (uint32_t x = 0; x < still.width; ++x) red_rows += std::string("\xff\x00\x00", 3);
  }
  std::string header = be32(still.width) + be32(still.height) + std::string("\x08\x02\0\0\0", 5);  // RGB
  std::string out = "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("acTL", be32(frames) + be32(0)) +
                    chunk("IDAT", test_png::stored_zlib(red_rows));
  uint32_t sequence = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    // One blue pixel a frame, a hundredth of a second each.
    out += chunk("fcTL", be32(sequence++) + be32(1) + be32(1) + be32(0) + be32(0) + std::string("\0\x01\0\x64\0\0", 6));
    out += chunk("fdAT", be32(sequence++) + test_png::stored_zlib(blue_row));
  }
  return out + chunk("IEND", "");
}

// An animated WebP of `frames` lossless frames on a canvas of `canvas`:
// the first red at (x, y), every later one blue over the whole canvas.
std::string animated_webp(PictureSize canvas, PictureSize first, uint32_t x, uint32_t y, uint32_t frames) {
  auto bitstream = [](PictureSize size, Rgba colour) {
    std::string file = webp_of(pixels_of(size, [&](uint32_t, uint32_t) { return colour; }));
    return file.substr(12);  // its VP8L chunk
  };
  auto anmf = [](uint32_t x, uint32_t y, PictureSize size, const std::string& frame) {
    std::string data = le24(x / 2) + le24(y / 2) + le24(size.width - 1) + le24(size.height - 1) + le24(100) +
                       std::string(1, '\0') + frame;
    return "ANMF" + le32(uint32_t(data.size())) + data + std::string(data.size() & 1, '\0');
  };
  std::string body = "VP8X" + le32(10) + std::string("\x12\0\0\0", 4) + le24(canvas.width - 1) +
                     le24(canvas.height - 1) + "ANIM" + le32(6) + std::string(6, '\0');
  body += anmf(x, y, first, bitstream(first, {255, 0, 0, 255}));
  std::string blue = anmf(0, 0, canvas, bitstream(canvas, {0, 0, 255, 255}));
  for (uint32_t i = 1; i < frames; ++i) body += blue;
  return "RIFF" + le32(uint32_t(body.size() + 4)) + "WEBP" + body;
}

// A GIF of `frames` frames over the whole screen: the first red (index
// 255), the later ones blue (index 0); `later` is put after the first in
// place of them when given.
std::string animated_gif(PictureSize screen, uint32_t frames, const std::string& later = "") {
  std::vector<uint8_t> red(size_t(screen.width) * screen.height, 255), blue(red.size(), 0);
  std::string out = test_gif::header(screen.width, screen.height) +
                    std::string("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19) +  // loop for ever
                    test_gif::frame({0, 0, screen.width, screen.height}, red);
  if (!later.empty()) return out + later;
  std::string next = test_gif::frame({0, 0, screen.width, screen.height}, blue);
  for (uint32_t i = 1; i < frames; ++i) out += next;
  return out + ";";
}

TEST(StillPicture, OfAnAnimationOnlyTheFirstFrameIsMadeAndNothingAfterItIsRead) {
  const Rgba red = gif_colour(255);
  std::string invalid_codes = test_gif::frame({0, 0, 64, 64}, std::vector<uint8_t>(64 * 64, 0));
  invalid_codes.replace(invalid_codes.size() - 8, 6, std::string(6, '\xff'));
  struct Case {
    const char* what;
    std::string bytes;
    PictureSize source;
    Rgba corner, centre;  // of the still picture made
  };
  const Case cases[] = {
      // A large still picture and thousands of small frames after it.
      {"animated png", animated_png({1500, 1500}, 5000), {1500, 1500}, {255, 0, 0, 255}, {255, 0, 0, 255}},
      {"gif of 5000 frames", animated_gif({64, 64}, 5000), {64, 64}, red, red},
      {"gif whose second frame's codes are invalid", animated_gif({64, 64}, 2, invalid_codes + ";"), {64, 64}, red, red},
      {"gif cut inside its second frame", animated_gif({64, 64}, 2, invalid_codes.substr(0, 40)), {64, 64}, red, red},
      {"webp of 5000 frames", animated_webp({64, 64}, {64, 64}, 0, 0, 5000), {64, 64}, {255, 0, 0, 255}, {255, 0, 0, 255}},
      // The canvas is transparent where the first frame does not reach.
      {"webp whose first frame covers part of its canvas", animated_webp({64, 64}, {32, 32}, 16, 16, 3), {64, 64},
       {0, 0, 0, 0}, {255, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto still = still_picture(bytes_of(c.bytes));
    ASSERT_TRUE(still) << still.error();
    EXPECT_EQ(still->source, c.source);
    Pixels shown = read_still(*still);
    ASSERT_EQ(shown.size, fit_within(c.source, kMaxStillSide));
    EXPECT_EQ(pixel(shown, 0, 0), c.corner) << text(pixel(shown, 0, 0));
    EXPECT_EQ(pixel(shown, shown.size.width / 2, shown.size.height / 2), c.centre);
    // One picture, no animation: the PNG made holds no frame control.
    std::string png(still->bytes.begin(), still->bytes.end());
    EXPECT_EQ(png.find("acTL"), std::string::npos);
    EXPECT_EQ(png.find("fcTL"), std::string::npos);
  }
}

TEST(StillPicture, AnAnimationWhoseFirstFrameIsBrokenOrTooLargeIsRefused) {
  std::string webp = animated_webp({64, 64}, {64, 64}, 0, 0, 2);
  std::string huge_webp = animated_webp({64, 64}, {64, 64}, 0, 0, 1);
  huge_webp.replace(24, 6, le24(30000 - 1) + le24(30000 - 1));  // the canvas's sides
  const std::pair<const char*, std::string> cases[] = {
      {"webp frame past its canvas", animated_webp({64, 64}, {32, 32}, 48, 0, 1)},
      {"webp cut inside its first frame", webp.substr(0, 60)},
      {"webp of a canvas past the budget", huge_webp},
      {"png cut inside its still picture", animated_png({100, 100}, 3).substr(0, 1000)},
  };
  for (const auto& [what, bytes] : cases) EXPECT_FALSE(still_picture(bytes_of(bytes))) << what;
}

// --- GIF codes ---------------------------------------------------------------

TEST(StillPicture, AGifFramesCodesAreDecodedToItsLastPixel) {
  // Noise: the code table fills and is cleared, or stays full.
  uint32_t seed = 7;
  auto noise = [&](uint32_t, uint32_t) { return uint8_t((seed = seed * 1103515245 + 12345) >> 16 & 0xff); };
  const PictureSize size{300, 200};
  std::vector<uint8_t> indices, runs;
  for (uint32_t y = 0; y < size.height; ++y)
    for (uint32_t x = 0; x < size.width; ++x) {
      indices.push_back(noise(x, y));
      runs.push_back(uint8_t(x / 7 + y));  // long runs: codes that name the entry they make
    }
  auto frame = [&](const std::vector<uint8_t>& in, bool interlaced, bool clear_when_full) {
    std::vector<uint8_t> coded;
    // An interlaced frame codes its rows in four passes.
    const uint32_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < (interlaced ? 4 : 1); ++pass)
      for (uint32_t y = interlaced ? start[pass] : 0; y < size.height; y += interlaced ? step[pass] : 1)
        coded.insert(coded.end(), in.begin() + y * size.width, in.begin() + (y + 1) * size.width);
    return test_gif::header(size.width, size.height) +
           test_gif::frame({0, 0, size.width, size.height, interlaced}, coded, clear_when_full) + ";";
  };
  struct Case {
    const char* what;
    std::string bytes;
    const std::vector<uint8_t>& indices;
  };
  const Case cases[] = {
      {"noise, the table cleared when full", frame(indices, false, true), indices},
      {"noise, the table kept full", frame(indices, false, false), indices},
      {"noise, interlaced", frame(indices, true, true), indices},
      {"runs", frame(runs, false, true), runs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto still = still_picture(bytes_of(c.bytes));
    ASSERT_TRUE(still) << still.error();
    Pixels shown = read_still(*still);
    ASSERT_EQ(shown.size, size);
    int wrong = 0;
    for (uint32_t y = 0; y < size.height; ++y)
      for (uint32_t x = 0; x < size.width; ++x) wrong += pixel(shown, x, y) != gif_colour(c.indices[y * size.width + x]);
    EXPECT_EQ(wrong, 0);
  }
}

TEST(StillPicture, AGifFrameIsDrawnOnItsScreenClippedAndTransparentWhereItSaysSo) {
  // A 4 x 4 frame at (6, 6) on an 8 x 8 screen; index 9 is transparent.
  std::vector<uint8_t> indices(16, 50);
  indices[0] = 9;
  auto still = still_picture(bytes_of(test_gif::header(8, 8) + test_gif::frame({6, 6, 4, 4, false, 9}, indices) + ";"));
  ASSERT_TRUE(still) << still.error();
  Pixels shown = read_still(*still);
  ASSERT_EQ(shown.size, (PictureSize{8, 8}));
  EXPECT_EQ(pixel(shown, 0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixel(shown, 6, 6)[3], 0);
  EXPECT_EQ(pixel(shown, 7, 6), gif_colour(50));
  EXPECT_EQ(pixel(shown, 7, 7), gif_colour(50));
}

TEST(StillPicture, AGifOfInvalidCodesOrCutShortIsRefused) {
  using test_gif::blocks;
  using test_gif::le16;
  const std::string screen = test_gif::header(4, 4);
  auto image = [](uint32_t width, uint32_t height) { return "\x2c" + le16(0) + le16(0) + le16(width) + le16(height) + '\0'; };
  // Codes of three bits (a code size of two): clear 4, end 5, the first
  // entry 6.
  auto coded = [](std::initializer_list<uint32_t> codes) {
    test_gif::Bits bits;
    for (uint32_t c : codes) bits.put(c, 3);
    return "\x02" + blocks(bits.done());
  };
  const std::string whole = test_gif::frame({0, 0, 4, 4}, std::vector<uint8_t>(16, 1));
  ASSERT_TRUE(still_picture(bytes_of(screen + whole + ";")));
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      // As the attack had it: a code past the entries made so far. Each
      // frame of two pixels would be whole were the code read as anything.
      {"a code past the table", screen + image(2, 1) + coded({4, 1, 7, 1, 5})},
      {"a first code that is no colour", screen + image(2, 1) + coded({4, 6, 1, 1, 5})},
      {"the end before the last pixel", screen + image(4, 4) + coded({4, 1, 1, 5})},
      {"a code size of none", screen + image(4, 4) + std::string("\x00\x01\x00\x00", 4)},
      {"a code size past eight bits", screen + image(4, 4) + std::string("\x09\x01\x00\x00", 4)},
      {"cut inside its codes", screen + whole.substr(0, whole.size() - 6)},
      {"cut before its codes end", screen + whole.substr(0, whole.size() - 1)},
      {"a frame without colours", std::string("GIF89a\x04\0\x04\0\0\0\0", 13) + whole.substr(8)},
      {"no frame before the trailer", screen + ";"},
      {"a block of no known kind", screen + "\x99" + whole},
      {"an extension cut short", screen + "\x21\xfe\x10" "comment"},
  };
  for (const auto& c : cases) {
    auto still = still_picture(bytes_of(c.bytes));
    EXPECT_FALSE(still) << c.what;
  }
  // Decoding every code of it would cost as much as the budget, 44 times:
  // refused before a code is read.
  auto huge = still_picture(bytes_of(test_gif::header(100, 100) + image(20000, 20000) + coded({4, 5})));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error(), "picture of 20000 x 20000 pixels is past the budget of " + std::to_string(kMaxPicturePixels));
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
