/*
 * Builds the PDF in one string, noting where each object starts and writing those offsets as the
 * cross-reference table at the end. Object numbers are fixed in advance: 1 is the catalog, 2 the
 * page tree, and page i takes 3i + 3 to 3i + 5, so objects can refer to later ones.
 */
#include "files/image/pdf_writer.h"

#include <fmt/format.h>

namespace tarnel::files {

std::string write_images_pdf(const std::vector<ImagePage>& pages) {
  const size_t n = pages.size();
  size_t jpeg_bytes = 0;
  for (const auto& page : pages) jpeg_bytes += page.jpeg.size();
  std::string out;
  out.reserve(jpeg_bytes + 512 * (n + 1));
  std::vector<size_t> offsets;  // of objects 1 .. 3n + 2
  offsets.reserve(3 * n + 2);
  // Call it right before an object's first byte and in order of object number, because the table
  // identifies entries by position alone.
  auto begin_object = [&] { offsets.push_back(out.size()); };

  out += "%PDF-1.4\n";
  begin_object();
  out += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n";
  begin_object();
  out += "2 0 obj\n<< /Type /Pages /Kids [";
  for (size_t i = 0; i < n; ++i) out += fmt::format("{}{} 0 R", i == 0 ? "" : " ", 3 * i + 3);
  out += fmt::format("] /Count {} >>\nendobj\n", n);

  for (size_t i = 0; i < n; ++i) {
    const ImagePage& page = pages[i];
    const size_t p = 3 * i + 3;
    // 72 points per inch over 96 pixels per inch.
    const double pw = page.width * 0.75;
    const double ph = page.height * 0.75;
    begin_object();
    out += fmt::format(
        "{} 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 {:.2f} {:.2f}] /Resources << /XObject << /Im0 {} 0 R "
        ">> >> /Contents {} 0 R >>\nendobj\n",
        p, pw, ph, p + 1, p + 2);
    begin_object();
    out += fmt::format(
        "{} 0 obj\n<< /Type /XObject /Subtype /Image /Width {} /Height {} /ColorSpace /DeviceRGB "
        "/BitsPerComponent 8 /Filter /DCTDecode /Length {} >>\nstream\n",
        p + 1, page.width, page.height, page.jpeg.size());
    // /Length counts the JPEG bytes without the line break that follows them.
    out += page.jpeg;
    out += "\nendstream\nendobj\n";
    // Scales the unit image square to the whole page.
    const std::string content = fmt::format("q {:.2f} 0 0 {:.2f} 0 0 cm /Im0 Do Q", pw, ph);
    begin_object();
    out += fmt::format("{} 0 obj\n<< /Length {} >>\nstream\n{}\nendstream\nendobj\n", p + 2, content.size(), content);
  }

  const size_t xref = out.size();
  // The 3n + 2 objects plus the free entry 0.
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", 3 * n + 3);
  // Each entry must be exactly 20 bytes, hence the space before the line break.
  for (size_t offset : offsets) out += fmt::format("{:010} 00000 n \n", offset);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", 3 * n + 3, xref);
  return out;
}

}  // namespace tarnel::files
