/*
 * Runs whole conversions on files in temporary folders and checks the reply text, the output path
 * and what the folder holds afterwards. The tests build their inputs on the spot, hand them to
 * convert_files with a ConvertContext around a process runner, and read the results back from
 * disk. The runner decides which converter answers: the host's programs with PowerShell refused, a
 * fake with queued answers, or the simulated Windows. Failure cases compare folder listings from
 * before and after the call, because a failed conversion must give back the name it claimed.
 */
#include "files/convert.h"

#include <algorithm>
#include <random>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "common/fake_process_runner.h"
#include "common/test_files.h"
#include "common/test_environment.h"
#include "files/image/image_codec.h"
#include "files/image/test_images.h"
#include "files/office_convert.h"
#include "files/pdf_pages.h"
#include "files/properties.h"
#include "files/trace_svg.h"
#include "files/test_pdfs.h"
#include "platform/sim/sim_world.h"

namespace tarnel::files {
namespace {

namespace fs = std::filesystem;
using testing::file_names;
using testing::put;
using testing::ScopedEnvironment;
using testing::slurp;
using testing::TempDir;
using testing::write_test_pdf;

// Windows' programs (powershell.exe) cannot start here; everything else is
// the host's.
class HostOnly : public ProcessRunner {
 public:
  // PowerShell is refused with an error result, not with a failing exit code, so the converter
  // meets a program that could not start at all. Other commands run for real.
  Result<ProcessOutput> run(const ProcessCommand& c) override {
    if (c.program == "powershell.exe") return fail("No such file or directory (os error 2)");
    return host_->run(c);
  }
  Status start_detached(const ProcessCommand& c) override { return host_->start_detached(c); }

 private:
  std::shared_ptr<ProcessRunner> host_ = make_posix_process_runner();
};

// PNG width (or height) from its header.
uint32_t png_width(const fs::path& p, size_t at = 16) {
  // A PNG has an 8-byte signature, then the first chunk's length and type at 4 bytes each, so the
  // width is at byte 16 and the height at 20. Both need 24 bytes; shorter or foreign data gives 0,
  // which fails a size check instead of reading past the end.
  std::string b = slurp(p);
  if (b.size() < 24 || b.substr(1, 3) != "PNG") return 0;
  // Big-endian: 1588 is stored as 00 00 06 34, that is 6 * 256 + 52. The casts matter because char
  // may be signed, and a byte such as C8 would otherwise come in as -56.
  return (uint8_t(b[at]) << 24) | (uint8_t(b[at + 1]) << 16) | (uint8_t(b[at + 2]) << 8) | uint8_t(b[at + 3]);
}
// The height is the next four bytes after the width, so the same reader serves with another
// offset.
uint32_t png_height(const fs::path& p) { return png_width(p, 20); }

// The drawn width is twice the page's, held between 200 and 6000: 595.5 gives 1191, 50 would give
// 100 and is raised, 4000 would give 8000 and is lowered.
TEST(Convert, NamesAndWidths) {
  EXPECT_EQ(page_pixel_width(595.5), 1191u);
  EXPECT_EQ(page_pixel_width(50), 200u);
  EXPECT_EQ(page_pixel_width(4000), 6000u);
  // Page numbers are padded to three digits so that names sort in page order; a fourth digit
  // widens the name and is not cut.
  EXPECT_EQ(page_file_name("report", 12, "png"), "report_012.png");
  EXPECT_EQ(page_file_name("report", 1000, "jpg"), "report_1000.jpg");
  // Only the last dot splits the name, and only the extension is lower-cased.
  auto parts = convert_path_parts("/a/Report.Final.PDF");
  EXPECT_EQ(parts.stem, "Report.Final");
  EXPECT_EQ(parts.extension, "pdf");
  // The root has no file name, so a fixed stem stands in and output names are never empty.
  EXPECT_EQ(convert_path_parts("/").stem, "file");
  // Runs of spaces, tabs and line breaks shrink to one space and the ends are trimmed, which keeps
  // the error on one line.
  EXPECT_EQ(shorten_word_error("  a \n\t b  "), "a b");
  std::string long_error(200, 'x');
  // Of 200 characters the first 108 stay, followed by the ellipsis.
  EXPECT_EQ(shorten_word_error(long_error), std::string(108, 'x') + "…");
}

// A one-page PDF becomes a file beside the source; one with more pages becomes a folder of
// numbered pages named after it.
TEST(Convert, PdfPagesThroughPdftoppm) {
  TempDir dir;
  HostOnly host;
  ConvertContext ctx{host};
  auto at = [&](const char* n) { return dir.path() / n; };
  write_test_pdf(at("a.pdf"), {.images = {}, .text_pages = 1, .password = nullptr, .page_width = 595.5, .page_height = 842});
  write_test_pdf(at("three.pdf"), {.images = {}, .text_pages = 3, .password = nullptr, .page_width = 50, .page_height = 80});
  write_test_pdf(at("locked.pdf"), {.images = {}, .text_pages = 1, .password = "rahasia", .page_width = 612, .page_height = 792});
  // Occupies the first name the PNG would take, so the output has to move to "a (2).png" and leave
  // these bytes alone. It serves again below as an input that is no PDF.
  put(at("a.png"), "taken");

  auto one = convert_files(ctx, "pdf_png", {at("a.pdf").string()});
  ASSERT_TRUE(one) << one.error();
  EXPECT_EQ(std::get<std::string>(one->message), "Disimpan: a (2).png");
  EXPECT_EQ(png_width(at("a (2).png")), 1588u);  // 595.5 pt = 794 px, twice that
  EXPECT_EQ(slurp(at("a.png")), "taken");

  auto pages = convert_files(ctx, "pdf_png", {at("three.pdf").string()});
  ASSERT_TRUE(pages) << pages.error();
  // With several pages the message names the folder, not the pages in it.
  EXPECT_EQ(std::get<std::string>(pages->message), "Disimpan: three");
  EXPECT_EQ(file_names(at("three")),
            (std::vector<std::string>{"three_001.png", "three_002.png", "three_003.png"}));
  // 50 pt is about 67 pixels, doubled about 133, which the lower limit raises to 200.
  EXPECT_EQ(png_width(at("three") / "three_002.png"), 200u);

  // No "a.jpg" exists yet, so this name needs no number: a clash counts only for the same
  // extension.
  auto jpg = convert_files(ctx, "pdf_jpg", {at("a.pdf").string()});
  ASSERT_TRUE(jpg) << jpg.error();
  // FF D8 opens every JPEG stream, so the bytes are checked and not just the extension.
  EXPECT_EQ(slurp(at("a.jpg")).substr(0, 2), "\xFF\xD8");

  // Sizes are worked in pixels of 1/96 inch: 225 x 300 pt is 300 x 400,
  // drawn twice that; a PDF locked only against changes opens and draws.
  write_test_pdf(at("owner.pdf"), {.images = {}, .text_pages = 2, .password = nullptr, .page_width = 225,
                                   .page_height = 300, .owner_password = "pemilik"});
  auto owner = convert_files(ctx, "pdf_png", {at("owner.pdf").string()});
  ASSERT_TRUE(owner) << owner.error();
  for (const char* page : {"owner_001.png", "owner_002.png"}) {
    EXPECT_EQ(png_width(at("owner") / page), 600u);
    EXPECT_EQ(png_height(at("owner") / page), 800u);
  }
  // The PNG run already left a folder "owner", so the new folder gets the number while the pages
  // inside keep the plain stem.
  auto owner_jpg = convert_files(ctx, "pdf_jpg", {at("owner.pdf").string()});
  ASSERT_TRUE(owner_jpg) << owner_jpg.error();
  EXPECT_EQ(file_names(at("owner (2)")), (std::vector<std::string>{"owner_001.jpg", "owner_002.jpg"}));

  // Taken just before the failing call, so a claimed file or folder left behind would show up as a
  // difference.
  auto before = file_names(dir.path());
  // When no input succeeds the whole call is an error, with one "name: reason" for each input, in
  // input order and joined by "; ".
  auto locked = convert_files(ctx, "pdf_png", {at("locked.pdf").string(), at("a.png").string()});
  EXPECT_EQ(locked.error(),
            "locked.pdf: PDF tidak bisa dibuka (terkunci password atau rusak); a.png: Bukan file PDF");
  EXPECT_EQ(file_names(dir.path()), before);
}

TEST(Convert, SummariesAndUnknownActions) {
  TempDir dir;
  HostOnly host;
  ConvertContext ctx{host};
  write_test_pdf(dir.path() / "x.pdf", {.images = {}, .text_pages = 1, .password = nullptr, .page_width = 100, .page_height = 100});
  put(dir.path() / "b.txt", "b");
  // One success is enough for a message instead of an error; the failures are then counted and
  // explained in brackets.
  auto mixed = convert_files(ctx, "pdf_png", {(dir.path() / "x.pdf").string(), (dir.path() / "b.txt").string()});
  ASSERT_TRUE(mixed);
  EXPECT_EQ(std::get<std::string>(mixed->message), "1 berhasil, 1 gagal (b.txt: Bukan file PDF)");
  // The output is the one file that was made, although another input failed.
  EXPECT_EQ(mixed->output, dir.path() / "x.png");
  // Nothing is created at these paths, yet the reason given for each is the action, not a missing
  // file.
  EXPECT_EQ(convert_files(ctx, "img_bmp", {"/a/p.png", "/a/q.png"}).error(),
            "p.png: Aksi tidak dikenal: img_bmp; q.png: Aksi tidak dikenal: img_bmp");
  EXPECT_EQ(convert_files(ctx, "pdf_png", {}).error(), "Tidak ada file");
}

// The size of the PNG inside a one-image icon.
std::pair<uint32_t, uint32_t> icon_size(const fs::path& p) {
  // Finds the header chunk of the PNG held in the icon by its type: width and height follow the
  // four letters directly. The icon's own directory would not do, since it has one byte a side and
  // writes 256 as 0.
  std::string b = slurp(p);
  auto at = b.find("IHDR");
  // The last byte read is at + 11, so at + 12 may equal the size but not pass it. {0, 0} stands
  // for an icon without a readable PNG header.
  if (at == std::string::npos || at + 12 > b.size()) return {0, 0};
  auto be = [&](size_t i) { return (uint8_t(b[i]) << 24) | (uint8_t(b[i + 1]) << 16) | (uint8_t(b[i + 2]) << 8) | uint8_t(b[i + 3]); };
  return {be(at + 4), be(at + 8)};
}

// ASSERT leaves only this helper, not the test that called it; a later check there then fails on
// the missing picture.
void write_png(const fs::path& path, int w, int h) {
  // libvips has to be started before its first call. vips_black then hands over a reference that
  // g_object_unref gives back.
  ensure_vips();
  VipsImage* black = nullptr;
  ASSERT_EQ(vips_black(&black, w, h, "bands", 3, nullptr), 0);
  ASSERT_EQ(vips_pngsave(black, path.c_str(), nullptr), 0);
  g_object_unref(black);
}

TEST(Convert, Icons) {
  TempDir dir;
  HostOnly host;
  ConvertContext ctx{host};
  // The longer side becomes 256 and the other follows: 100 * 256 / 300 is 85.3, so 85. The square
  // one already has that size and keeps it.
  write_png(dir.path() / "logo.png", 300, 100);
  write_png(dir.path() / "square.png", 256, 256);
  put(dir.path() / "fake.png", "not a png");
  auto first = convert_files(ctx, "img_ico", {(dir.path() / "logo.png").string(), (dir.path() / "square.png").string()});
  ASSERT_TRUE(first) << first.error();
  // Several successes are only counted; a single one is named, as the next call shows.
  EXPECT_EQ(std::get<std::string>(first->message), "2 file berhasil diubah");
  EXPECT_EQ(icon_size(dir.path() / "logo.ico"), (std::pair<uint32_t, uint32_t>{256, 85}));
  EXPECT_EQ(icon_size(dir.path() / "square.ico"), (std::pair<uint32_t, uint32_t>{256, 256}));
  // "logo.ico" is there from the first call, so the same source converts again to a numbered name.
  auto again = convert_files(ctx, "img_ico", {(dir.path() / "logo.png").string()});
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(std::get<std::string>(again->message), "Disimpan: logo (2).ico");
  auto before = file_names(dir.path());
  // The extension passes but the content does not decode. Only the start of the message is
  // compared, as the reason after it is free text.
  auto fake = convert_files(ctx, "img_ico", {(dir.path() / "fake.png").string()});
  EXPECT_TRUE(fake.error().starts_with("fake.png: Gagal membuka gambar: ")) << fake.error();
  EXPECT_EQ(file_names(dir.path()), before);
}

TEST(Convert, TracesAColourDrawingInStackedLayers) {
  TempDir dir;
  HostOnly host;
  ConvertContext ctx{host};
  // White 60 x 40 with a red 20 x 20 square, a blue 10 x 10 one inside it,
  // and a 2 x 2 green speck that the speckle filter drops.
  Raster8 r{60, 40, 4, std::vector<uint8_t>(60 * 40 * 4, 255)};
  // Writes the three colour bytes and leaves the fourth, so alpha stays 255. The 60 is the
  // raster's width: pixel (10, 10) starts at byte (10 * 60 + 10) * 4 = 2440.
  auto paint = [&](uint32_t x0, uint32_t y0, uint32_t size, std::array<uint8_t, 3> c) {
    for (uint32_t y = y0; y < y0 + size; ++y)
      for (uint32_t x = x0; x < x0 + size; ++x)
        for (int k = 0; k < 3; ++k) r.pixels[(y * 60 + x) * 4 + k] = c[k];
  };
  // The order counts: blue covers columns and rows 15 to 24, inside the red 10 to 29, and would
  // vanish if red were painted after it.
  paint(10, 10, 20, {255, 0, 0});
  paint(15, 15, 10, {0, 0, 255});
  paint(50, 5, 2, {0, 255, 0});
  // Layers come bottom first, each mask also covering what lies on top of it, so no gaps open
  // between neighbouring shapes.
  auto layers = colour_layers(r);
  ASSERT_EQ(layers.size(), 3u);
  auto covered = [](const ColourLayer& l) { return std::count(l.mask.begin(), l.mask.end(), 1); };
  // White covers everything (the speck joined it); red its square with the blue inside.
  EXPECT_EQ(covered(layers[0]), 60 * 40);
  // 20 * 20, with the 100 blue pixels included; cut out instead of stacked it would be 300.
  EXPECT_EQ(covered(layers[1]), 400);
  EXPECT_EQ(covered(layers[2]), 100);

  ensure_vips();
  // The same raster now takes the full way through a PNG file, so the SVG can be held against the
  // layers above.
  auto png = encode_image(from_raster(r), "png", {});
  ASSERT_TRUE(png);
  put(dir.path() / "drawing.png", *png);
  auto traced = convert_files(ctx, "img_svg", {(dir.path() / "drawing.png").string()});
  ASSERT_TRUE(traced) << traced.error();
  std::string svg = slurp(dir.path() / "drawing.svg");
  // The drawing keeps the source's pixel size as its coordinate system.
  EXPECT_NE(svg.find("viewBox=\"0 0 60 40\""), std::string::npos);
  for (auto* fill : {"fill=\"#ffffff\"", "fill=\"#ff0000\"", "fill=\"#0000ff\""})
    EXPECT_NE(svg.find(fill), std::string::npos) << fill;
  // The speck's colour must not reach the file under any layer.
  EXPECT_EQ(svg.find("#00ff00"), std::string::npos);
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

// A 1600 x 1600 picture of noise in 16 colours: each layer's tracing runs
// to megabytes, more than a program's captured output holds. Every layer is
// in the file, whole.
TEST(Convert, TracingKeepsEveryLayerOfALargeDrawing) {
  TempDir dir;
  HostOnly host;
  ConvertContext ctx{host};
  // A fixed seed gives the same noise on each run, as the standard fixes this generator's
  // sequence.
  std::mt19937 random(7);
  // Kept outside the lambda because one draw serves three calls: channel 0 picks the shade, 1 and
  // 2 repeat it, which makes each pixel grey. This relies on a pixel's channels being asked for in
  // order.
  uint8_t shade = 0;
  Raster8 r = testing::make_raster(1600, 1600, 4, [&](uint32_t, uint32_t, int c) -> uint8_t {
    // The shades are 8, 24, 40 and so on up to 15 * 16 + 8 = 248, evenly spaced and within a byte.
    if (c == 0) shade = static_cast<uint8_t>((random() % 16) * 16 + 8);
    return c == 3 ? 255 : shade;
  });
  // Sixteen shades must stay sixteen layers; if neighbours were merged, the group count below
  // would prove nothing about lost layers.
  auto layers = colour_layers(r);
  ASSERT_EQ(layers.size(), 16u);
  ensure_vips();
  auto png = encode_image(from_raster(r), "png", {});
  ASSERT_TRUE(png);
  put(dir.path() / "noise.png", *png);
  auto traced = convert_files(ctx, "img_svg", {(dir.path() / "noise.png").string()});
  ASSERT_TRUE(traced) << traced.error();
  std::string svg = slurp(dir.path() / "noise.svg");
  size_t groups = 0;
  // Each layer is one group. The search goes on from at + 1, or it would find the same group for
  // ever.
  for (size_t at = svg.find("<g "); at != std::string::npos; at = svg.find("<g ", at + 1)) ++groups;
  EXPECT_EQ(groups, 16u);
  // The expected fills come from the layers themselves, in two hex digits a channel, so a channel
  // of 8 is looked for as "08".
  for (const auto& layer : layers)
    EXPECT_NE(svg.find(fmt::format("fill=\"#{:02x}{:02x}{:02x}\"", layer.rgb[0], layer.rgb[1], layer.rgb[2])),
              std::string::npos);
  // The last group must be closed too, which a file cut short would not show.
  EXPECT_TRUE(svg.ends_with("</g>\n</svg>\n"));
}

// A small docx written by hand: the parts Word and LibreOffice need.
void write_docx(const fs::path& path, const std::string& text) {
  // The script gets the target as its first argument and the text as its second. The text goes
  // into the XML unescaped, so callers pass plain words without "<" or "&".
  std::string script = R"(
import zipfile, sys
ct = '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>'
rels = '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="r1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>'
doc = '<?xml version="1.0"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>' + sys.argv[2] + '</w:t></w:r></w:p></w:body></w:document>'
with zipfile.ZipFile(sys.argv[1], 'w') as z:
    z.writestr('[Content_Types].xml', ct); z.writestr('_rels/.rels', rels); z.writestr('word/document.xml', doc)
)";
  // The script lives in a folder of its own, so the caller's folder gains nothing but the docx.
  TempDir tmp;
  put(tmp.path() / "docx.py", script);
  // Path and text stand in single quotes for the shell and must not contain one. A status of 0
  // means Python ran the script to its end.
  ASSERT_EQ(std::system(("python3 '" + (tmp.path() / "docx.py").string() + "' '" + path.string() + "' '" + text + "'").c_str()), 0);
}

// HostOnly refuses PowerShell, so Word drops out and the host's LibreOffice does the work; the
// test needs it installed.
TEST(Convert, OfficeDocumentsThroughLibreOffice) {
  TempDir dir;
  HostOnly host;
  ConvertContext ctx{host};
  write_docx(dir.path() / "report.docx", "Halo dunia");
  put(dir.path() / "report.pdf", "taken");
  auto pdf = convert_files(ctx, "doc_pdf", {(dir.path() / "report.docx").string()});
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_EQ(pdf->output, dir.path() / "report (2).pdf");
  EXPECT_EQ(slurp(dir.path() / "report (2).pdf").substr(0, 5), "%PDF-");
  EXPECT_EQ(slurp(dir.path() / "report.pdf"), "taken");

  // The source's stem is "report (2)", number included, so the docx takes that name whole. "PK"
  // opens a zip archive, which a docx is.
  auto back = convert_files(ctx, "pdf_docx", {(dir.path() / "report (2).pdf").string()});
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(slurp(dir.path() / "report (2).docx").substr(0, 2), "PK");

  // Without Word or LibreOffice: Word's error, and nothing left behind.
  auto before = file_names(dir.path());
  // The context's second member looks up a program by name; answering with a path that does not
  // exist takes LibreOffice away.
  ConvertContext bare{host, [](std::string_view) -> std::optional<std::string> { return "/nonexistent"; }};
  auto none = convert_files(bare, "doc_pdf", {(dir.path() / "report.docx").string()});
  EXPECT_TRUE(none.error().starts_with("report.docx: Word: ")) << none.error();
  EXPECT_EQ(file_names(dir.path()), before);

  // LibreOffice cannot read it: its failure, and no claimed name stays.
  put(dir.path() / "broken.pdf", "%PDF-1.4 broken");
  auto broken = convert_files(ctx, "pdf_docx", {(dir.path() / "broken.pdf").string()});
  // LibreOffice did run here, so its failure is the one shown, without the "Word: " prefix seen
  // when it could not start.
  EXPECT_EQ(broken.error(), "broken.pdf: LibreOffice gagal mengonversi file");
  EXPECT_FALSE(fs::exists(dir.path() / "broken.docx"));
}

// Word answers through PowerShell: a Word that converts leaves no log; one
// that fails leaves its whole error in tarnel_convert.log in the private
// temporary folder, which stays after the call and holds the last failure.
TEST(Convert, WordFirstAndItsLog) {
  TempDir dir, runtime;
  ScopedEnvironment scoped;
  // Moves the private temporary folder under the test's own, where its "tarnel" folder can be
  // listed without meeting other logs.
  scoped.set("XDG_RUNTIME_DIR", runtime.path());
  FakeProcessRunner word;
  // Answers one call, and queued answers are used in order: this success first, then the failure
  // below. Like the real script it writes the document to the path in CV_OUT.
  word.once("powershell.exe", [](const ProcessCommand& c) -> Result<ProcessOutput> {
    for (auto& [k, v] : c.env)
      if (k == "CV_OUT") put(v, "%PDF-from-word");
    ProcessOutput o;
    o.exit_code = 0;
    return o;
  });
  std::string long_error = "[membuka file] " + std::string(150, 'e');
  word.once("powershell.exe", FakeProcessRunner::exits(1, "", long_error));
  ConvertContext ctx{word, [](std::string_view) -> std::optional<std::string> { return "/nonexistent"; }};
  write_docx(dir.path() / "a.docx", "a");

  auto ok = convert_files(ctx, "doc_pdf", {(dir.path() / "a.docx").string()});
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(slurp(dir.path() / "a.pdf"), "%PDF-from-word");
  // Paths and format travel as environment variables, not inside the script's text, and the list
  // is compared in order. CV_OUT is already the claimed name.
  auto env = word.commands().at(0).env;
  EXPECT_EQ(env, (std::vector<std::pair<std::string, std::string>>{
                     {"CV_IN", (dir.path() / "a.docx").string()}, {"CV_OUT", (dir.path() / "a.pdf").string()}, {"CV_FMT", "17"}}));
  // The folder may be missing or empty; both mean that no log was left.
  EXPECT_TRUE(!fs::exists(runtime.path() / "tarnel") || fs::is_empty(runtime.path() / "tarnel"));

  // "a.pdf" exists by now, so this call claims "a (2).pdf", which has to be gone again after the
  // failure.
  auto failed = convert_files(ctx, "doc_pdf", {(dir.path() / "a.docx").string()});
  std::string shown = failed.error().substr(std::string("a.docx: Word: ").size());
  // The bracketed start takes 15 of the 108 characters, so 93 of the 150 letters are shown. The
  // log below holds all of them.
  EXPECT_EQ(shown, long_error.substr(0, 108) + "…");
  EXPECT_EQ(file_names(runtime.path() / "tarnel"), std::vector<std::string>{"tarnel_convert.log"});
  EXPECT_EQ(slurp(runtime.path() / "tarnel" / "tarnel_convert.log"),
            "Konversi lewat Microsoft Word gagal\r\nFile: " + (dir.path() / "a.docx").string() +
                "\r\nKe: PDF\r\n\r\n" + long_error + "\r\n");
  EXPECT_FALSE(fs::exists(dir.path() / "a (2).pdf"));

  // The next failure replaces it.
  word.once("powershell.exe", FakeProcessRunner::exits(1, "", "[menjalankan Word] second"));
  (void)convert_files(ctx, "doc_pdf", {(dir.path() / "a.docx").string()});
  EXPECT_NE(slurp(runtime.path() / "tarnel" / "tarnel_convert.log").find("\r\n\r\n[menjalankan Word] second\r\n"),
            std::string::npos);
  EXPECT_EQ(file_names(runtime.path() / "tarnel"), std::vector<std::string>{"tarnel_convert.log"});
}

// The log files in the runtime folder while a program runs.
class LogWatch : public ProcessRunner {
 public:
  // Sits in front of another runner and passes everything on; `folder` is the one to look into and
  // need not exist yet.
  LogWatch(std::shared_ptr<ProcessRunner> next, fs::path folder) : next_(std::move(next)), folder_(std::move(folder)) {}
  Result<ProcessOutput> run(const ProcessCommand& c) override {
    // Looks before the program starts, since the question is what was there meanwhile. ends_with
    // accepts a bare name or a full path. A missing folder gives an empty list, and a later run
    // replaces an earlier one.
    if (c.program.ends_with("soffice")) seen = fs::exists(folder_) ? file_names(folder_) : std::vector<std::string>{};
    return next_->run(c);
  }
  Status start_detached(const ProcessCommand& c) override { return next_->start_detached(c); }
  std::vector<std::string> seen;

 private:
  std::shared_ptr<ProcessRunner> next_;
  fs::path folder_;
};

// The simulated Windows answers the Word script: with Word installed the
// documents convert through it (real files, both ways) and LibreOffice never
// runs; without it Word fails at its start, LibreOffice converts for real,
// and the log that was there meanwhile is gone afterwards.
TEST(Convert, WordOnTheSimulatedMachine) {
  TempDir dir, runtime;
  ScopedEnvironment scoped;
  scoped.set("XDG_RUNTIME_DIR", runtime.path());
  auto world = std::make_shared<platform::sim::SimWorld>();
  // Goes between the converter and the simulated machine's programs, so the Word script is still
  // answered by the simulation.
  LogWatch programs(world->platform().programs, runtime.path() / "tarnel");
  ConvertContext ctx{programs};
  write_docx(dir.path() / "report.docx", "Halo dunia");
  put(dir.path() / "report.pdf", "taken");

  // Word is open before the conversion starts, which lets the test see below that converting does
  // not close it.
  world->word().set_running(true);
  auto pdf = convert_files(ctx, "doc_pdf", {(dir.path() / "report.docx").string()});
  ASSERT_TRUE(pdf) << pdf.error();
  EXPECT_EQ(pdf->output, dir.path() / "report (2).pdf");
  // Counting pages means parsing the file, so the simulated Word must have written a real PDF.
  EXPECT_EQ(pdf_page_count(dir.path() / "report (2).pdf"), 1u);
  EXPECT_EQ(slurp(dir.path() / "report.pdf"), "taken");
  auto docx = convert_files(ctx, "pdf_docx", {(dir.path() / "report (2).pdf").string()});
  ASSERT_TRUE(docx) << docx.error();
  // testzip() gives None when each entry's checksum holds, and the source's name must appear in
  // the document's text. sys.exit(False) ends with status 0, so 0 means both are true.
  std::string check = "python3 -c \"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1]); "
                      "sys.exit(z.testzip() is not None or b'report (2).pdf' not in z.read('word/document.xml'))\" '" +
                      (dir.path() / "report (2).docx").string() + "'";
  EXPECT_EQ(std::system(check.c_str()), 0);
  EXPECT_TRUE(world->word().running());  // the user's Word stays open
  // An empty `seen` stands for LibreOffice not having run, and the folder for no log written.
  EXPECT_TRUE(programs.seen.empty() && (!fs::exists(runtime.path() / "tarnel") || fs::is_empty(runtime.path() / "tarnel")));

  // From here Word fails at its start and LibreOffice takes over in the same call. Names (1) and
  // (2) are taken, so the output is number 3.
  world->word().set_installed(false);
  auto office = convert_files(ctx, "doc_pdf", {(dir.path() / "report.docx").string()});
  ASSERT_TRUE(office) << office.error();
  EXPECT_EQ(office->output, dir.path() / "report (3).pdf");
  EXPECT_EQ(pdf_page_count(dir.path() / "report (3).pdf"), 1u);
  // Word's log was there before LibreOffice ran (beside LibreOffice's own
  // work folder), and stays: the work folder alone goes.
  EXPECT_EQ(std::count(programs.seen.begin(), programs.seen.end(), "tarnel_convert.log"), 1);
  // The log outlives a call that succeeded through LibreOffice, so Word's reason can still be
  // read.
  EXPECT_EQ(file_names(runtime.path() / "tarnel"), std::vector<std::string>{"tarnel_convert.log"});
  std::string log = slurp(runtime.path() / "tarnel" / "tarnel_convert.log");
  // The blank line ends the log's heading; the step that failed follows in brackets, then the
  // system's own text.
  EXPECT_NE(log.find("\r\nKe: PDF\r\n\r\n[menjalankan Word] Retrieving the COM class factory"), std::string::npos) << log;
}

}  // namespace
}  // namespace tarnel::files
