/*
 * Compares the writer's output with a complete expected file, then checks numbering and offsets
 * with two pages, and last has qpdf read a file with real JPEG data. The first two tests use plain
 * text as image data, which works because the writer copies it without looking inside.
 */
#include "files/image/pdf_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "common/test_files.h"
#include "files/image/image_codec.h"
#include "files/image/test_images.h"

namespace tarnel::files {
namespace {

TEST(PdfWriter, OnePageByteForByte) {
  const std::string pdf = write_images_pdf({{"JPEGDATA", 800, 600}});
  const std::string body =
      "%PDF-1.4\n"
      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 600.00 450.00] /Resources << /XObject << /Im0 4 0 R >> "
      ">> /Contents 5 0 R >>\nendobj\n"
      "4 0 obj\n<< /Type /XObject /Subtype /Image /Width 800 /Height 600 /ColorSpace /DeviceRGB /BitsPerComponent 8 "
      "/Filter /DCTDecode /Length 8 >>\nstream\nJPEGDATA\nendstream\nendobj\n"
      "5 0 obj\n<< /Length 36 >>\nstream\nq 600.00 0 0 450.00 0 0 cm /Im0 Do Q\nendstream\nendobj\n";
  ASSERT_EQ(pdf.substr(0, body.size()), body);
  std::string xref = "xref\n0 6\n0000000000 65535 f \n";
  for (int obj = 1; obj <= 5; ++obj) {
    char entry[32];
    // Finds the object itself and not a reference to it, since references end in "0 R".
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", body.find(std::to_string(obj) + " 0 obj\n"));
    xref += entry;
  }
  EXPECT_EQ(pdf.substr(body.size()),
            xref + "trailer\n<< /Size 6 /Root 1 0 R >>\nstartxref\n" + std::to_string(body.size()) + "\n%%EOF\n");
}

TEST(PdfWriter, TwoPagesNumberTheirObjectsAndOffsets) {
  const std::string pdf = write_images_pdf({{"AAA", 1, 2}, {"BBBB", 3, 4}});
  EXPECT_NE(pdf.find("/Kids [3 0 R 6 0 R] /Count 2"), std::string::npos);
  EXPECT_NE(pdf.find("/MediaBox [0 0 0.75 1.50]"), std::string::npos);
  EXPECT_NE(pdf.find("/Length 4 >>\nstream\nBBBB\nendstream"), std::string::npos);
  // The "0 9" line keeps this from matching the end of "startxref". Nine entries are the eight
  // objects of two pages and the free entry.
  const auto xref = pdf.rfind("xref\n0 9\n");
  ASSERT_NE(xref, std::string::npos);
  EXPECT_NE(pdf.find("/Size 9 /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n"), std::string::npos);
  // Every table entry points at the first digit of its object's first line.
  std::string table = pdf.substr(xref + 9 + 20, 8 * 20);
  for (int obj = 1; obj <= 8; ++obj) {
    // An entry begins with its ten-digit offset; stoul reads it as decimal despite the leading
    // zeros.
    const size_t offset = std::stoul(table.substr((obj - 1) * 20, 10));
    // The 6 is the length of " 0 obj".
    EXPECT_EQ(pdf.substr(offset, std::to_string(obj).size() + 6), std::to_string(obj) + " 0 obj") << obj;
  }
}

TEST(PdfWriter, RealJpegPagesPassQpdfCheck) {
  testing::TempDir dir;
  std::vector<ImagePage> pages;
  // Different widths give the two pages different sizes and image data.
  for (uint32_t w : {17u, 40u}) {
    auto raster = testing::make_raster(w, 9, 3, [](uint32_t x, uint32_t y, int c) {
      return static_cast<uint8_t>(x * 13 + y * 7 + c * 50);
    });
    auto jpeg = encode_image(from_raster(raster), "jpg", SaveOptions{.jpeg_quality = 90});
    ASSERT_TRUE(jpeg) << jpeg.error();
    pages.push_back({*jpeg, w, 9});
  }
  const auto file = dir.path() / "out.pdf";
  testing::put(file, write_images_pdf(pages));
  // Needs qpdf on the search path. Both output streams go to the log, which is shown if the check
  // fails.
  const std::string command = "qpdf --check '" + file.string() + "' > '" + (dir.path() / "log").string() + "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << testing::slurp(dir.path() / "log");
  EXPECT_NE(testing::slurp(dir.path() / "log").find("No syntax or stream encoding errors"), std::string::npos);
}

}  // namespace
}  // namespace tarnel::files
