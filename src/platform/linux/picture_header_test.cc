/*
 * Runs picture_size over small valid pictures and over bytes made to resemble them, and checks
 * which are taken and with what size. The inputs are two-by-two fixtures, whole, cut at fixed
 * offsets, patched or followed by text, so a fixture whose layout changes moves the place where a
 * cut falls. The first test covers the formats; the other two go past the limits on a GIF's canvas
 * and on the bytes fed to a loader.
 */
#include "platform/linux/picture_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/linux/test_pictures.h"

namespace tarnel::platform::linux_desktop {
namespace {

// The span only views the string, which must outlive it; a temporary built inside the call lasts
// until the whole expression ends.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

std::string with_le32(std::string s, size_t at, uint32_t v) {
  // Lowest byte first, as RIFF stores its sizes: 22 becomes 16 00 00 00 in hex. The four bytes
  // must already exist, since nothing here grows the string.
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i) & 0xff);
  return s;
}

TEST(PictureHeader, ADecoderTellsPicturesFromTextThatBeginsLikeOne) {
  struct Case {
    const char* what;
    std::string bytes;
    bool picture;
  };
  // The commas matter: a comma is the byte that introduces an image in a GIF, so this text can
  // pass for a frame descriptor.
  const std::string secret = " service record, PIN 4242, password=hunter2, next service at 90000 km\n";
  // The RIFF text claims a size of 0x40, an end at 72 within its 86 bytes, so it fails only at the
  // chunk size read from its letters. The extended header is cut to 30 bytes and its RIFF size set
  // to 22, which leaves a whole container without a bitstream.
  const Case cases[] = {
      {"png", kPng, true},
      {"jpeg", kJpeg, true},
      {"gif", kGif, true},
      {"bmp, version 5 header", kBmp, true},
      {"bmp, version 3 header", kBmp3, true},
      {"webp, lossy", kWebpLossy, true},
      {"webp, lossless", kWebpLossless, true},
      {"webp, extended", kWebpExtended, true},
      {"png followed by more bytes", kPng + std::string(5000, 'x'), true},
      // Text that begins as the old check wanted it.
      {"text beginning BM", "BMW" + secret, false},
      {"text beginning GIF89a with commas", "GIF89a," + secret, false},
      {"text beginning GIF89a without commas", "GIF89a service record PIN 4242 password=hunter2\n", false},
      {"text beginning GIF87a", "GIF87a" + secret + secret, false},
      {"gif screen of 2 x 2, then text", std::string("GIF89a\x02\0\x02\0\0\0\0", 13) + secret, false},
      {"gif screen of 2 x 2, then text without commas",
       std::string("GIF89a\x02\0\x02\0\0\0\0", 13) + "service record PIN 4242 password=hunter2\n", false},
      {"text beginning RIFF WEBP", std::string("RIFF\x40\0\0\0WEBPVP8 ", 16) + secret, false},
      {"png signature and text", "\x89PNG\r\n\x1a\n" + secret, false},
      // Headers alone, and pictures cut inside their header.
      {"png signature and IHDR only", kPng.substr(0, 33), false},
      {"png cut inside IHDR", kPng.substr(0, 20), false},
      {"png with a broken IHDR checksum", kPng.substr(0, 29) + std::string(4, '\0') + kPng.substr(33), false},
      {"jpeg cut before its frame header", kJpeg.substr(0, 150), false},
      {"jpeg start of image only", kJpeg.substr(0, 4), false},
      {"gif header and screen only", kGif.substr(0, 13), false},
      {"gif cut before its frame", kGif.substr(0, 20), false},
      {"bmp file header only", kBmp3.substr(0, 14), false},
      {"bmp cut inside its info header", kBmp3.substr(0, 30), false},
      {"webp cut short of its RIFF size", kWebpLossy.substr(0, 40), false},
      {"webp chunk without a bitstream", kWebpLossy.substr(0, 20) + std::string(44, '\0'), false},
      {"webp lossless with a bad signature", kWebpLossless.substr(0, 20) + "\x2e" + kWebpLossless.substr(21), false},
      {"webp extended header without an image", with_le32(kWebpExtended.substr(0, 30), 4, 22), false},
      // Pictures the page is not given.
      {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2\" height=\"2\"/>", false},
      {"tiff", std::string("II*\0\x08\0\0\0", 8) + secret, false},
      {"ico", std::string("\0\0\1\0\1\0", 6) + secret, false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    auto size = picture_size(bytes_of(c.bytes));
    EXPECT_EQ(bool(size), c.picture) << c.what << ": " << (size ? "a picture" : size.error());
    if (size && c.picture) {
      EXPECT_EQ(size->width, 2u) << c.what;
      EXPECT_EQ(size->height, 2u) << c.what;
    }
  }
}

TEST(PictureHeader, AGifCanvasTooLargeToCheckIsRefused) {
  // 8192 x 8192 in the screen descriptor: checking its first frame would
  // allocate 256 MiB.
  std::string big = kGif;
  // Bytes 6 to 9 are width and height, low byte first: 0x2000 each makes 67,108,864 pixels against
  // a limit of 4,194,304.
  big[6] = big[8] = '\0';
  big[7] = big[9] = '\x20';
  auto size = picture_size(bytes_of(big));
  ASSERT_FALSE(size);
  EXPECT_EQ(size.error(), "GIF canvas too large to check");
}

TEST(PictureHeader, AHeaderPastTheFeedLimitIsRefused) {
  // A JPEG whose frame header comes after more comment segments than the
  // check reads.
  std::string comment = "\xff\xfe\xff\xff" + std::string(0xfffd, 'c');
  // After the two-byte start marker each segment adds 65,537 bytes: sixteen reach 1,048,594, past
  // the limit of 1,048,576, so the frame header is not fed.
  std::string padded = kJpeg.substr(0, 2);
  while (padded.size() < kMaxPictureHeaderBytes) padded += comment;
  padded += kJpeg.substr(2);
  EXPECT_FALSE(picture_size(bytes_of(padded)));
  // The same with one comment is read.
  EXPECT_TRUE(picture_size(bytes_of(kJpeg.substr(0, 2) + comment + kJpeg.substr(2))));
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
