/*
 * Checks the size texts, the JPEG component count and the whole pdf_shrink action on PDFs
 * generated for each test. The action is reached through run_file_action by its name, with a
 * NoDesktop behind the context. Results are judged by the message, the folder listing and the
 * images read back from the written copy.
 */
#include "files/pdf_shrink.h"

#include <gtest/gtest.h>

#include "common/test_files.h"
#include "files/test_desktop.h"
#include "files/codecs/jpeg_recode.h"
#include "files/test_pdfs.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::NoDesktop;
using testing::file_names;
using testing::noise_jpeg;
using testing::pdf_images;
using testing::PdfImage;
using testing::put;
using testing::TempDir;
using testing::write_test_pdf;

// The last two rows meet the largest unit: 2^40 is exactly 1.0 TB, and 2^50 stays in TB because no
// larger unit follows. 1,000,000 / 1024 is 976.6, which rounds to 977.
TEST(PdfShrink, SizeTexts) {
  struct Case {
    uint64_t bytes;
    const char* text;
  } cases[] = {{900, "900 B"},     {1536, "1.5 KB"},         {20 * 1024 * 1024, "20 MB"},
               {1'000'000, "977 KB"}, {2'500'000, "2.4 MB"}, {1ull << 40, "1.0 TB"}, {1ull << 50, "1024 TB"}};
  for (auto& c : cases) EXPECT_EQ(size_text(c.bytes), c.text) << c.bytes;
}

TEST(PdfShrink, FrameHeaderScan) {
  EXPECT_EQ(codecs::jpeg_components(noise_jpeg(8, 8, 1)), 1);
  EXPECT_EQ(codecs::jpeg_components(noise_jpeg(8, 8, 3)), 3);
  EXPECT_EQ(codecs::jpeg_components(noise_jpeg(8, 8, 4)), 4);
  // Start and end markers with nothing between them: there is no frame header to take a component
  // count from.
  EXPECT_EQ(codecs::jpeg_components(std::string("\xFF\xD8\xFF\xD9", 4)), std::nullopt);
}

TEST(PdfShrink, BigPhotosShrinkAndMaskedOrCmykOnesStay) {
  TempDir dir;
  NoDesktop desktop;
  FileActionContext ctx{desktop};
  std::string rgb = noise_jpeg(2000, 1500, 3);
  std::string cmyk = noise_jpeg(300, 200, 4);
  std::string grey = noise_jpeg(400, 300, 1);
  // The first image is over the 1600 pixel limit and may change. The others must stay: one is
  // CMYK, one has a colour key mask and one is marked as an image mask.
  write_test_pdf(dir.path() / "Laporan.pdf",
                 {.images = {{rgb, 2000, 1500, "/DeviceRGB", ""},
                             {cmyk, 300, 200, "/DeviceCMYK", ""},
                             {grey, 400, 300, "/DeviceGray", "/Mask [0 10]"},
                             {grey, 400, 300, "/DeviceGray", "/ImageMask true /BitsPerComponent 1"}}});
  // Occupies the first output name, so the copy has to take the one numbered (1).
  put(dir.path() / "Laporan (kecil).pdf", "taken");
  auto r = run_file_action(ctx, "pdf_shrink", {(dir.path() / "Laporan.pdf").string()});
  ASSERT_TRUE(r) << r.error().key;
  fs::path copy = dir.path() / "Laporan (kecil) (1).pdf";
  EXPECT_EQ(r->output, copy);
  auto& message = std::get<FileMessage>(r->message);
  EXPECT_EQ(message.key, "fileOk.pdfShrunk");
  uint64_t before = fs::file_size(dir.path() / "Laporan.pdf"), after = fs::file_size(copy);
  // Recomputed from the sizes on disk, so the reported saving must match the file really written.
  EXPECT_EQ(message.vars.at("saved"), std::to_string((before - after) * 100 / before));
  EXPECT_EQ(message.vars.at("before"), size_text(before));
  auto images = pdf_images(copy);
  ASSERT_EQ(images.size(), 4u);
  // 2000 x 1500 scaled by 0.8 to fit 1600 gives 1600 x 1200. The byte count after it depends on
  // the encoder and is not compared.
  EXPECT_TRUE(images[0].starts_with("1600x1200 ")) << images[0];
  // The same length as the JPEG put in shows that the stream was not encoded again; the two grey
  // ones are checked alike.
  EXPECT_EQ(images[1], "300x200 " + std::to_string(cmyk.size()));
  EXPECT_EQ(images[2], "400x300 " + std::to_string(grey.size()));
  EXPECT_EQ(images[3], "400x300 " + std::to_string(grey.size()));
}

TEST(PdfShrink, OptimalLockedDamagedAndFolders) {
  TempDir dir;
  NoDesktop desktop;
  FileActionContext ctx{desktop};
  auto at = [&](const char* name) { return (dir.path() / name).string(); };
  write_test_pdf(at("text.pdf"), {.images = {}, .text_pages = 3});
  write_test_pdf(at("locked.pdf"), {.images = {}, .text_pages = 1, .password = "rahasia"});
  // 1700 pixels wide, just over the limit, so this is the one document here that gets a smaller
  // copy.
  write_test_pdf(at("photo.pdf"), {.images = {{noise_jpeg(1700, 1000, 3), 1700, 1000, "/DeviceRGB", ""}}});
  put(at("damaged.pdf"), "%PDF-1.4\nnot really a pdf");
  fs::create_directory(at("Docs"));
  // Taken once all inputs exist; comparing with it later shows that neither a skipped nor a
  // refused file leaves anything behind.
  auto before = file_names(dir.path());

  auto text = run_file_action(ctx, "pdf_shrink", {at("text.pdf")});
  ASSERT_TRUE(text);
  EXPECT_EQ(std::get<FileMessage>(text->message).key, "fileOk.pdfOptimal");
  // Nothing to gain is a success without an output path, not an error.
  EXPECT_EQ(text->output, std::nullopt);
  EXPECT_EQ(file_names(dir.path()), before);

  auto error = [&](std::vector<std::string> paths) { return run_file_action(ctx, "pdf_shrink", paths).error(); };
  EXPECT_EQ(error({at("locked.pdf")}), add_message_var(new_file_message("fileErr.pdfLocked"), "name", "locked.pdf"));
  EXPECT_EQ(error({at("Docs")}).key, "fileErr.pdfFolder");
  auto damaged = error({at("damaged.pdf")});
  EXPECT_EQ(damaged.key, "fileErr.withFile");
  EXPECT_EQ(damaged.vars.at("name"), "damaged.pdf");
  // The detail is the PDF reader's own wording, so the test asks just that there is some.
  EXPECT_FALSE(damaged.vars.at("detail").empty());
  EXPECT_EQ(file_names(dir.path()), before);

  // Only the second shrinks: the summary is the second's alone.
  auto two = run_file_action(ctx, "pdf_shrink", {at("text.pdf"), at("photo.pdf")});
  ASSERT_TRUE(two);
  // The output is the last copy written, and text.pdf, although listed first, adds none.
  EXPECT_EQ(two->output, dir.path() / "photo (kecil).pdf");
  EXPECT_FALSE(fs::exists(at("text (kecil).pdf")));
}

}  // namespace
}  // namespace tarnel::files
