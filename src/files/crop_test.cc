/*
 * Writes small pictures into a temporary folder, runs the crop editor's two commands on them and
 * decodes what comes back. Previews are unpacked from their data URL, cut-outs are read again from
 * disk, so sizes and channels are checked on real pixels as well as in the reply. The errors cover
 * areas outside the picture and files that cannot be opened.
 */
#include "files/crop.h"

#include <gtest/gtest.h>

#include "common/base64.h"
#include "files/test_image_files.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::gradient;
using testing::make_raster;
using testing::read_image;
using testing::write_image;

// The preview's type and its decoded size and bands.
struct Decoded {
  std::string type;
  int width = 0, height = 0, bands = 0;
};

Decoded decode_preview(const CropPreview& preview) {
  const std::string& url = preview.data_url;
  const auto comma = url.find(";base64,");
  // "data:" is five characters. In "data:image/png;base64,..." the marker is at 14, so nine
  // characters from 5 give "image/png"; the data starts eight further on, after ";base64,".
  Decoded d{url.substr(5, comma - 5)};
  auto bytes = base64_decode(std::string_view(url).substr(comma + 8));
  EXPECT_TRUE(bytes);
  // libvips reads from this buffer without copying it, so `bytes` must outlive `image`.
  vips::VImage image = vips::VImage::new_from_buffer(bytes->data(), bytes->size(), "");
  d.width = image.width(), d.height = image.height(), d.bands = image.bands();
  return d;
}

class Crop : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) const { return dir.path() / name; }
  testing::TempDir dir;
};

TEST_F(Crop, PreviewSizesAndTypes) {
  // 3000 * 1100 / 4000 is 825. The next two sit on either side of the limit: 1101 is reduced by
  // one pixel, 1100 stays.
  write_image(file("photo.jpg"), gradient(4000, 3000));
  write_image(file("wide.png"), gradient(1101, 10));
  write_image(file("fits.png"), gradient(1100, 600));
  // Partly transparent, so the preview has to be a PNG; opaque sources get a JPEG, even from a
  // PNG.
  write_image(file("clear.png"), make_raster(30, 20, 4, [](uint32_t x, uint32_t, int c) -> uint8_t {
    return c == 3 ? x * 8 : 100;
  }));
  struct Case {
    const char* name;
    uint32_t source_w, source_h;
    const char* type;
    int w, h, bands;
  } cases[] = {
      {"photo.jpg", 4000, 3000, "image/jpeg", 1100, 825, 3},
      {"wide.png", 1101, 10, "image/jpeg", 1100, 10, 3},
      {"fits.png", 1100, 600, "image/jpeg", 1100, 600, 3},
      {"clear.png", 30, 20, "image/png", 30, 20, 4},
  };
  for (const auto& c : cases) {
    auto preview = file_crop_preview(file(c.name));
    ASSERT_TRUE(preview) << preview.error();
    EXPECT_EQ(preview->width, c.source_w) << c.name;
    EXPECT_EQ(preview->height, c.source_h) << c.name;
    const Decoded d = decode_preview(*preview);
    EXPECT_EQ(d.type, c.type) << c.name;
    EXPECT_EQ(d.width, c.w) << c.name;
    EXPECT_EQ(d.height, c.h) << c.name;
    EXPECT_EQ(d.bands, c.bands) << c.name;
  }
  EXPECT_EQ(to_json(CropPreview{"data:x", 4, 3}).dump(), R"({"dataUrl":"data:x","width":4,"height":3})");
}

TEST_F(Crop, ApplyNamesClampsAndReports) {
  write_image(file("holiday.JPG"), gradient(400, 300));
  // The suffix goes before the extension, which keeps its capitals. Later crops count up from
  // "_crop_2".
  auto first = file_crop_apply(file("holiday.JPG"), {10, 20, 300, 200});
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(std::get<std::string>(first->message), "Disimpan: holiday_crop.JPG (300×200)");
  EXPECT_EQ(first->output, file("holiday_crop.JPG"));
  const std::string reply = std::string(R"j({"message":"Disimpan: holiday_crop.JPG (300×200)","output":")j") +
                            file("holiday_crop.JPG").string() + "\"}";
  EXPECT_EQ(to_json(*first).dump(), reply);
  // A width past the edge is cut there; zero sizes give one pixel.
  auto second = file_crop_apply(file("holiday.JPG"), {350, 0, 1000, 10});
  ASSERT_TRUE(second);
  EXPECT_EQ(std::get<std::string>(second->message), "Disimpan: holiday_crop_2.JPG (50×10)");
  auto third = file_crop_apply(file("holiday.JPG"), {0, 0, 0, 0});
  ASSERT_TRUE(third);
  EXPECT_EQ(std::get<std::string>(third->message), "Disimpan: holiday_crop_3.JPG (1×1)");
  const auto out = read_image(file("holiday_crop_2.JPG"));
  EXPECT_EQ(out.width, 50u);
  EXPECT_EQ(out.height, 10u);
}

TEST_F(Crop, AlphaIsDroppedOnlyWhereTheFormatHasNone) {
  // Alpha is 40 times the column, so a crop starting at column 1 has 40 in its first pixel.
  const auto clear = make_raster(6, 6, 4, [](uint32_t x, uint32_t, int c) -> uint8_t { return c == 3 ? x * 40 : 90; });
  write_image(file("t.bmp"), clear);
  write_image(file("t.png"), clear);
  ASSERT_TRUE(file_crop_apply(file("t.bmp"), {1, 1, 3, 3}));
  ASSERT_TRUE(file_crop_apply(file("t.png"), {1, 1, 3, 3}));
  const auto bmp = read_image(file("t_crop.bmp"));
  EXPECT_EQ(bmp.channels, 3);
  EXPECT_EQ(bmp.pixels[0], 90);  // colours kept, not blended
  const auto png = read_image(file("t_crop.png"));
  EXPECT_EQ(png.channels, 4);
  EXPECT_EQ(png.pixels[3], 40);
}

TEST_F(Crop, Errors) {
  write_image(file("a.png"), gradient(10, 8));
  testing::put(file("noext"), "x");
  testing::put(file("a.xyz"), "x");
  // Offsets count from 0, so x = 10 in a picture 10 wide is the first column outside. Such a start
  // is refused, while an overlong width is cut.
  EXPECT_EQ(file_crop_apply(file("a.png"), {10, 0, 1, 1}).error(), "Area crop di luar gambar");
  EXPECT_EQ(file_crop_apply(file("a.png"), {0, 8, 1, 1}).error(), "Area crop di luar gambar");
  // No extension, an unknown one and a missing file share the same opening words in both commands.
  for (const char* name : {"noext", "a.xyz", "gone.png"}) {
    EXPECT_TRUE(file_crop_preview(file(name)).error().starts_with("Gagal membuka gambar: ")) << name;
    EXPECT_TRUE(file_crop_apply(file(name), {0, 0, 1, 1}).error().starts_with("Gagal membuka gambar: ")) << name;
  }
}

}  // namespace
}  // namespace tarnel::files
