/*
 * Runs the image operations on real files in a temporary folder, then checks the message, the
 * output path, the decoded picture and the folder's listing. Most tests call run_image_action,
 * directly or through run_ok when the output's name is enough; one goes through run_file_action to
 * check how the "img_" prefix is handed on. The fixture gives each test a new folder, so numbered
 * names start afresh. Inside a test the order of steps matters, since an earlier output takes a
 * name that a later step would otherwise get.
 */
#include "files/image_actions.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "files/codecs/image_actions.h"
#include "files/file_action.h"
#include "files/test_image_files.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::file_names;
using testing::gradient;
using testing::make_raster;
using testing::read_image;
using testing::write_image;

FileMessage saved(const std::string& name) { return add_message_var(new_file_message("fileOk.saved"), "name", name); }

// Gives only the output's file name, so a caller that needs the folder checks it separately. A
// failed action or one without an output gives an empty string, which then also fails the caller's
// comparison with a name. EXPECT is used because gtest's ASSERT macros need a function that
// returns void.
std::string run_ok(std::string_view op, const std::vector<fs::path>& paths) {
  std::vector<std::string> texts;
  for (const auto& p : paths) texts.push_back(p.string());
  auto result = run_image_action(op, texts);
  // The condition keeps error() from being read on a success, where there is no error to read.
  EXPECT_TRUE(result) << (result ? "" : result.error().key);
  if (!result || !result->output) return {};
  return result->output->filename().string();
}

class ImageActions : public ::testing::Test {
 protected:
  fs::path file(const std::string& name) const { return dir.path() / name; }
  testing::TempDir dir;
};

// PNG to PNG wants the source's own name, a.png, which is taken; the first run therefore gets "a
// (1).png" and the second "a (2).png".
TEST_F(ImageActions, ConvertingNeverReplacesAFile) {
  write_image(file("a.png"), gradient(6, 4));
  auto first = run_image_action("png", {file("a.png").string()});
  ASSERT_TRUE(first);
  EXPECT_EQ(std::get<FileMessage>(first->message), saved("a (1).png"));
  EXPECT_EQ(first->output, file("a (1).png"));
  EXPECT_EQ(run_ok("png", {file("a.png")}), "a (2).png");
  // PNG is lossless, so the pixels must come back exactly, not merely close.
  EXPECT_EQ(read_image(file("a (2).png")).pixels, gradient(6, 4).pixels);
  // No temporary is left behind.
  EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"a (1).png", "a (2).png", "a.png"}));
}

TEST_F(ImageActions, OutputNamesAndSizes) {
  write_image(file("a.png"), gradient(5, 4));
  write_image(file("dot.png"), gradient(1, 1));
  write_image(file("photo.JPEG"), gradient(8, 6));
  write_image(file("anim.gif"), gradient(4, 2));
  // One channel, with columns of 0, 9 and 18: the JPEG and BMP writers must accept a grey source
  // too.
  write_image(file("grey.png"), make_raster(3, 2, 1, [](uint32_t x, uint32_t, int) -> uint8_t { return x * 9; }));
  // Shrinking halves each side, rounds down and stops at 1: 5x4 gives 2x2 and 1x1 stays 1x1.
  // Rotating swaps the sides, 5x4 to 4x5. A shrunk GIF comes out as PNG, and the JPEG spelling of
  // an extension becomes jpg.
  struct Case {
    const char* op;
    const char* source;
    const char* output;
    uint32_t width, height;
  } cases[] = {
      {"shrink", "a.png", "a (Dikompres).png", 2, 2},
      {"shrink", "dot.png", "dot (Dikompres).png", 1, 1},
      {"shrink", "photo.JPEG", "photo (Dikompres).jpg", 4, 3},
      {"shrink", "anim.gif", "anim (Dikompres).png", 2, 1},
      {"rotate", "a.png", "a (putar).png", 4, 5},
      {"jpg", "a.png", "a.jpg", 5, 4},
      {"webp", "a.png", "a.webp", 5, 4},
      {"jpg", "grey.png", "grey.jpg", 3, 2},
      {"bmp", "grey.png", "grey.bmp", 3, 2},
  };
  // All rows write into the same folder, so each expected name must still be free when its row
  // runs; a repeated row would get a numbered name instead.
  for (const auto& c : cases) {
    EXPECT_EQ(run_ok(c.op, {file(c.source)}), c.output) << c.op << " " << c.source;
    const auto out = read_image(file(c.output));
    EXPECT_EQ(out.width, c.width) << c.output;
    EXPECT_EQ(out.height, c.height) << c.output;
  }
}

TEST_F(ImageActions, JpegAndBmpOutputs) {
  // Transparent pixels become white in a JPEG; a BMP keeps the alpha.
  write_image(file("t.png"), make_raster(4, 4, 4, [](uint32_t x, uint32_t, int c) -> uint8_t {
    // Columns 0 and 1 are transparent, 2 and 3 opaque, and every colour value is 0. Dropping the
    // alpha without blending onto white would leave the left half black.
    return c == 3 ? (x < 2 ? 0 : 255) : 0;
  }));
  ASSERT_EQ(run_ok("jpg", {file("t.png")}), "t.jpg");
  const auto jpeg = read_image(file("t.jpg"));
  ASSERT_EQ(jpeg.channels, 3);
  // JPEG is lossy, so the values are bounded rather than compared exactly. With three channels,
  // pixel (3, 0) starts at byte 9.
  EXPECT_GE(jpeg.pixels[0], 250);   // (0, 0): transparent
  EXPECT_LE(jpeg.pixels[3 * 3], 5);  // (3, 0): opaque black
  ASSERT_EQ(run_ok("bmp", {file("t.png")}), "t.bmp");
  const auto bmp = read_image(file("t.bmp"));
  ASSERT_EQ(bmp.channels, 4);
  // With four channels, byte 3 is the alpha of (0, 0) and byte 15 the alpha of (3, 0).
  EXPECT_EQ(bmp.pixels[3], 0);
  EXPECT_EQ(bmp.pixels[3 * 4 + 3], 255);
}

TEST_F(ImageActions, Failures) {
  write_image(file("a.png"), gradient(3, 3));
  // The name says PNG but the content does not, so this file can only fail once its bytes are
  // read.
  testing::put(file("broken.png"), "not a picture");
  testing::put(file("noext"), "x");
  fs::create_directory(file("folder"));
  // Folds a result into one string, so an action that wrongly succeeds shows up as "ok" in the
  // failed comparison.
  auto key_of = [&](std::string_view op, std::vector<std::string> paths) {
    auto r = run_image_action(op, paths);
    return r ? std::string("ok") : r.error().key;
  };
  EXPECT_EQ(key_of("png", {file("folder").string()}), "fileErr.notImage");
  EXPECT_EQ(key_of("png", {file("noext").string()}), "fileErr.withFile");
  auto unknown = run_image_action("gif", {file("a.png").string()});
  ASSERT_FALSE(unknown);
  // The whole message is compared, so the rejected operation must be named in it as well.
  EXPECT_EQ(unknown.error(), add_message_var(new_file_message("fileErr.imageOpUnknown"), "op", "gif"));
  EXPECT_EQ(key_of("", {file("a.png").string()}), "fileErr.imageOpUnknown");
  // The first file's output stays when the second fails.
  auto second = run_image_action("rotate", {file("a.png").string(), file("broken.png").string()});
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().key, "fileErr.withFile");
  // The message names the file that failed, not the first of the batch, and without its folder.
  EXPECT_EQ(second.error().vars.at("name"), "broken.png");
  EXPECT_TRUE(fs::exists(file("a (putar).png")));
}

TEST_F(ImageActions, AFailedWriteLeavesNothingBehind) {
  // WebP holds at most 16383 pixels a side: the encoder fails mid-way.
  write_image(file("long.png"), make_raster(16400, 1, 3, [](uint32_t x, uint32_t, int) -> uint8_t { return x; }));
  auto r = run_image_action("webp", {file("long.png").string()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "fileErr.detail");
  // The full listing is compared, so a leftover temporary would fail here just as an unfinished
  // long.webp would.
  EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"long.png"}));
}

TEST_F(ImageActions, SeveralImagesCountInTheMessage) {
  write_image(file("a.png"), gradient(3, 3));
  write_image(file("b.jpg"), gradient(3, 3));
  auto r = run_image_action("webp", {file("a.png").string(), file("b.jpg").string()});
  ASSERT_TRUE(r);
  // With more than one image the message carries a count in place of a name, and the output is
  // that of the last image.
  EXPECT_EQ(std::get<FileMessage>(r->message), add_count_var(new_file_message("fileOk.imagesDone"), 2));
  EXPECT_EQ(r->output, file("b.webp"));
}

TEST_F(ImageActions, BackgroundRemoval) {
  write_image(file("disc.png"), testing::disc_on_white(40, 12));
  // Every pixel is 9, so no background can be told from a subject; the action must report that
  // rather than save a picture.
  write_image(file("flat.png"), make_raster(20, 20, 3, [](uint32_t, uint32_t, int) -> uint8_t { return 9; }));
  EXPECT_EQ(run_ok("rmbg", {file("disc.png")}), "disc (tanpa bg).png");
  const auto out = read_image(file("disc (tanpa bg).png"));
  ASSERT_EQ(out.channels, 4);
  EXPECT_EQ(out.pixels[3], 0);
  // The sample is pixel (20, 20) of a row 40 wide: (20 * 40 + 20) * 4 + 3 is byte 3283, its alpha.
  // The disc stays opaque there while the corner at byte 3 is cleared.
  EXPECT_EQ(out.pixels[(20 * 40 + 20) * 4 + 3], 255);
  auto none = run_image_action("rmbg", {file("flat.png").string()});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), add_message_var(new_file_message("fileErr.bgNotFound"), "name", "flat.png"));
}

TEST_F(ImageActions, ImagesToPdf) {
  write_image(file("scan.png"), gradient(8, 5));
  fs::create_directory(file("sub"));
  write_image(file("sub/b.jpg"), gradient(3, 9));
  write_image(file("c.bmp"), gradient(4, 4));
  EXPECT_EQ(run_ok("pdf", {file("scan.png")}), "scan.pdf");
  // A single image lends its name to the PDF; several share the fixed name "Gambar.pdf".
  EXPECT_EQ(run_ok("pdf", {file("scan.png"), file("sub/b.jpg"), file("c.bmp")}), "Gambar.pdf");
  // Only the exit status is used, so the output is thrown away. The test needs qpdf on the PATH,
  // and the quotes keep a space in the folder's path from splitting the argument.
  const std::string check = "qpdf --check '" + file("Gambar.pdf").string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
  // The page tree's count shows one page for each of the three images. A plain text search finds
  // it only while that object is stored uncompressed.
  EXPECT_NE(testing::slurp(file("Gambar.pdf")).find("/Count 3"), std::string::npos);
  // A folder among the images: nothing is written.
  const auto before = file_names(dir.path());
  auto r = run_image_action("pdf", {file("scan.png").string(), file("sub").string()});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().key, "fileErr.toPdfFolder");
  EXPECT_EQ(file_names(dir.path()), before);
}

// No desktop action is reached by an image action.
class RefusingDesktop : public DesktopActions {
 public:
  FileStatus put_files_on_clipboard(const std::vector<std::string>&, ClipboardMode) override { return refuse(); }
  FileStatus put_paths_on_clipboard(const std::vector<std::string>&) override { return refuse(); }
  FileStatus trash(const std::vector<std::string>&) override { return refuse(); }
  FileStatus reveal(const std::string&) override { return refuse(); }
  FileStatus open_terminal(const fs::path&) override { return refuse(); }

 private:
  // Every override ends here, so a stray desktop call turns into an error and the rotation below
  // would no longer succeed.
  static FileStatus refuse() { return detail_error("unexpected desktop call"); }
};

// The prefix is cut off and the rest is the operation: "img_rotate" runs "rotate", and "img_"
// alone gives an empty, unknown one. The match is case-sensitive, so "IMG_PNG" is refused as an
// unknown action before any image code reports on it.
TEST_F(ImageActions, FileActionHandsImgNamesToTheImageActions) {
  write_image(file("a.png"), gradient(3, 2));
  RefusingDesktop desktop;
  FileActionContext ctx{desktop};
  const std::vector<std::string> paths{file("a.png").string()};
  auto rotated = run_file_action(ctx, "img_rotate", paths);
  ASSERT_TRUE(rotated);
  EXPECT_EQ(std::get<FileMessage>(rotated->message), saved("a (putar).png"));
  auto alone = run_file_action(ctx, "img_", paths);
  ASSERT_FALSE(alone);
  EXPECT_EQ(alone.error(), add_message_var(new_file_message("fileErr.imageOpUnknown"), "op", ""));
  EXPECT_EQ(run_file_action(ctx, "IMG_PNG", paths).error().key, "fileErr.unknownAction");
}

// Case is ignored and "jpeg" becomes "jpg". Formats that are not written, and names without an
// extension, fall back to PNG.
TEST(OutputImageExtension, KeepsTheFourWritableFormats) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.JPEG", "jpg"}, {"a.jpg", "jpg"}, {"a.PNG", "png"}, {"a.webp", "webp"}, {"a.bmp", "bmp"},
      {"a.gif", "png"},  {"a.tif", "png"}, {"a.ico", "png"}, {"noext", "png"},  {".png", "png"},
  };
  for (auto [name, ext] : cases) EXPECT_EQ(codecs::output_image_extension(name), ext) << name;
}

}  // namespace
}  // namespace tarnel::files
