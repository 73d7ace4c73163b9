/*
 * Checks what still_picture takes and what it refuses, from raw bytes to the error text. Small
 * fixtures and PNGs made to measure are cut, patched or padded, and each test aims at one reason
 * for refusal: no picture at all, a first frame that is not whole, too many pixels, too many JPEG
 * scans, too many bytes. Where a bound is tested, an input within it must pass too, so that a
 * refusal can be laid to the bound. The edits rely on byte offsets into the fixtures and must
 * follow them if they change.
 */
#include "platform/linux/pictures/picture_check.h"
#include "platform/linux/pictures/picture_decoders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/linux/testing/test_pictures.h"

namespace tarnel::platform::linux_desktop {
namespace {

// Takes the string by value, so the shared fixture stays as it was and calls can be nested to
// patch two fields.
std::string with_le32(std::string s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i) & 0xff);
  return s;
}

// High byte first, the order of a JPEG's frame header: 30000 is 0x7530, written as 75 30.
std::string with_be16(std::string s, size_t at, uint32_t v) {
  s[at] = char(v >> 8 & 0xff);
  s[at + 1] = char(v & 0xff);
  return s;
}

// Low byte first, for a WebP key frame: 16383 is 0x3fff, written as ff 3f, which fills the 14 bits
// of a side and leaves the two above them clear.
std::string with_le16(std::string s, size_t at, uint32_t v) {
  s[at] = char(v & 0xff);
  s[at + 1] = char(v >> 8 & 0xff);
  return s;
}

TEST(PictureCheck, ADecoderTellsPicturesFromTextThatBeginsLikeOne) {
  struct Case {
    const char* what;
    std::string bytes;
    bool picture;
  };
  const std::string secret = " service record, PIN 4242, password=hunter2, next service at 90000 km\n";
  const Case cases[] = {
      {"png", kPng, true},
      {"jpeg", kJpeg, true},
      {"jpeg, progressive", kJpegProgressive, true},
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
    auto size = still_picture(bytes_of(c.bytes));
    EXPECT_EQ(bool(size), c.picture) << c.what << ": " << (size ? "a picture" : size.error());
    if (size && c.picture) {
      // Compares the size read from the bytes, not the size of the encoded still, which is
      // reported apart.
      EXPECT_EQ(size->source, (PictureSize{2, 2})) << c.what;
    }
  }
}

TEST(PictureCheck, PicturesCutShortAreRefused) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string png = made_png(64, 64);
  // The lossy WebP with its bitstream cut by ten bytes, the chunk and the
  // container sizes made to agree: a whole container of a broken picture.
  std::string webp_cut = with_le32(with_le32(kWebpLossy.substr(0, 54), 4, 46), 16, 34);
  // The cut WebP is 54 bytes: less 8 its RIFF size is 46, less 20 its chunk size is 34, so only
  // the bitstream itself can give it away. The 12 bytes off the PNG are its end chunk (length,
  // name and checksum), and the two off the JPEG its end marker.
  const Case cases[] = {
      {"png cut in half", png.substr(0, png.size() / 2)},
      {"png of 100 rows holding 50, then its end", made_png(100, 100, 50)},
      {"png without its end chunk", png.substr(0, png.size() - 12)},
      {"jpeg cut inside its scan", kJpeg.substr(0, kJpeg.size() - 6)},
      {"jpeg without its end marker", kJpeg.substr(0, kJpeg.size() - 2)},
      {"progressive jpeg without its last scans", kJpegProgressive.substr(0, 300)},
      {"gif cut inside its frame", kGif.substr(0, 38)},
      {"bmp without its last row", kBmp3.substr(0, kBmp3.size() - 8)},
      {"webp whose bitstream is cut", webp_cut},
  };
  // The uncut PNG must pass first, or the refusals of its shortened forms would prove nothing.
  ASSERT_TRUE(still_picture(bytes_of(png)));
  for (const auto& c : cases) {
    auto size = still_picture(bytes_of(c.bytes));
    // The message is built only when the expectation fails, that is when there is a size to read.
    EXPECT_FALSE(size) << c.what << ": read as " << size->source.width << " x " << size->source.height;
  }
}

TEST(PictureCheck, APictureClaimingMorePixelsThanTheBudgetIsRefusedBeforeItIsDecoded) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The offsets of the sizes in the two-by-two fixtures.
  constexpr size_t kJpegFrameHeight = 163, kBmpWidth = 18, kGifWidth = 6, kWebpKeyFrameWidth = 26;
  std::string big_gif = kGif;
  // The high byte of each side alone is worth 0x20 * 256 = 8192, enough to pass a budget of
  // 9,000,000 pixels.
  big_gif[kGifWidth + 1] = big_gif[kGifWidth + 3] = '\x20';  // 8192 x 8192
  // A JPEG's frame header holds the height before the width, the other formats patched here the
  // width first. The PNG of 3001 x 3000 is 9,003,000 pixels, a single column too many.
  const Case cases[] = {
      // 900 MB once decoded, in 930 KB: what a server sent.
      {"png of 30000 x 30000 holding 31 rows", made_png(30000, 30000, 31)},
      {"png of 30000 x 30000 holding 50 rows", made_png(30000, 30000, 50)},
      {"png one column past the budget", made_png(3001, 3000, 1)},
      {"jpeg of 30000 x 30000", with_be16(with_be16(kJpeg, kJpegFrameHeight, 30000), kJpegFrameHeight + 2, 30000)},
      {"gif of 8192 x 8192", big_gif},
      {"bmp of 30000 x 30000", with_le32(with_le32(kBmp3, kBmpWidth, 30000), kBmpWidth + 4, 30000)},
      {"webp of 16383 x 16383, the most its key frame holds",
       with_le16(with_le16(kWebpLossy, kWebpKeyFrameWidth, 16383), kWebpKeyFrameWidth + 2, 16383)},
  };
  for (const auto& c : cases) {
    auto size = still_picture(bytes_of(c.bytes));
    ASSERT_FALSE(size) << c.what;
    // The wording matters: several of these hold far fewer rows than they claim, so a decoder that
    // checked the budget late could still refuse them, but as cut short.
    EXPECT_NE(size.error().find("past the budget"), std::string::npos) << c.what << ": " << size.error();
  }
  // The budget itself is affordable art.
  auto at_budget = still_picture(bytes_of(made_png(3000, 3000)));
  // 3000 x 3000 is exactly 9,000,000 pixels, so the budget itself is still allowed.
  ASSERT_TRUE(at_budget) << at_budget.error();
  EXPECT_EQ(at_budget->source.width, 3000u);
}

TEST(PictureCheck, AProgressiveJpegOfMoreScansThanTheBoundIsRefused) {
  // Its last scan, a refinement, again and again: each pass goes over the
  // whole picture, so a few bytes each cost as much as the picture.
  constexpr size_t kLastScan = 507, kEnd = 518;
  // Bytes 507 to 517 are the last scan, 11 bytes in all. The copies go in before the end marker,
  // which is left off the fixture and put back after them.
  auto with_scans_added = [](size_t n) {
    std::string bytes = kJpegProgressive.substr(0, kEnd);
    for (size_t i = 0; i < n; ++i) bytes += kJpegProgressive.substr(kLastScan, kEnd - kLastScan);
    return bytes + "\xff\xd9";
  };
  // The 10 taken off are the scans the fixture already has, so this file holds exactly
  // kMaxJpegScans and the next one a single scan more.
  auto within = still_picture(bytes_of(with_scans_added(kMaxJpegScans - 10)));
  EXPECT_TRUE(within) << within.error();
  auto past = still_picture(bytes_of(with_scans_added(kMaxJpegScans - 10 + 1)));
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error(), "JPEG of more than " + std::to_string(kMaxJpegScans) + " scans");
}

TEST(PictureCheck, MoreBytesThanADecoderIsHandedAreRefused) {
  // A JPEG whose frame comes after comment segments: the decoder skips
  // them, but is handed no more than kMaxPictureBytes.
  std::string comment = "\xff\xfe\xff\xff" + std::string(0xfffd, 'c');
  // Each segment is 65,537 bytes, so 256 of them after the start marker make 16,777,474, the first
  // total above 16,777,216. A total equal to the bound would still be handed on, hence the loop
  // runs while the size is at or below it.
  std::string padded = kJpeg.substr(0, 2);
  while (padded.size() <= kMaxPictureBytes) padded += comment;
  padded += kJpeg.substr(2);
  EXPECT_FALSE(still_picture(bytes_of(padded)));
  // The same segment used once is skipped and the picture read, so the refusal above is owed to
  // the length and not to the comment.
  auto within = still_picture(bytes_of(kJpeg.substr(0, 2) + comment + kJpeg.substr(2)));
  EXPECT_TRUE(within) << within.error();
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
