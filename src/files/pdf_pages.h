#pragma once
// PDF pages as pictures for pdf_png and pdf_jpg: a one-page PDF gives one
// picture beside it, a longer one a new folder of "<stem>_001.png", ...
// qpdf reads the page sizes; poppler's pdftoppm draws each page, twice its
// width in device-independent pixels (96 per inch) wide, 200 to 6000 pixels,
// on white: a 225 x 300 pt page gives 600 x 800.
#include <filesystem>
#include <string_view>

#include "files/convert.h"

namespace tarnel::files {

// Pixel width of a page `width` device-independent pixels wide: 2 x width,
// rounded down, kept within 200..6000.
uint32_t page_pixel_width(double width);

// "report_001.png"; three digits at least.
std::string page_file_name(std::string_view stem, uint32_t page, std::string_view format);

// The written file (one page) or folder (several), or the error text.
Result<std::filesystem::path> render_pdf_pages(ConvertContext& ctx, const std::filesystem::path& pdf,
                                               const ConvertParts& parts, std::string_view format);

}  // namespace tarnel::files
