// The module's one exported function: the table the executable reaches the
// image and PDF code through.
#include "files/codecs/crop_image.h"
#include "files/codecs/icon.h"
#include "files/codecs/image_actions.h"
#include "files/codecs/image_reads.h"
#include "files/codecs/jpeg_recode.h"
#include "files/file_codecs.h"

namespace tarnel::files::codecs {
namespace {

// Hands the PDF code its two JPEG helpers as callbacks. The second one moves a successful result
// field by field into the struct qpdf::shrink expects, and passes a failed recode on as nullopt.
qpdf::Shrunk shrink_pdf(std::FILE* stream, const std::string& name) {
  auto components = [](std::string_view jpeg) { return jpeg_components(jpeg); };
  auto recode = [](std::string_view jpeg, int n) -> std::optional<qpdf::RecodedPhoto> {
    auto recoded = recode_jpeg(jpeg, n);
    if (!recoded) return std::nullopt;
    return qpdf::RecodedPhoto{std::move(recoded->data), recoded->width, recoded->height};
  };
  return qpdf::shrink(stream, name, components, recode);
}

// The table is a constant with static storage, so its address stays good for as long as the module
// is loaded.
constexpr FileCodecs kTable{
    .image_action = run_image_action,
    .convert_to_icon = convert_to_icon,
    .crop_preview = crop_preview,
    .crop_apply = crop_apply,
    .rgba_pixels = rgba_pixels,
    .image_size = image_size,
    .pdf_page_widths = qpdf::page_widths,
    .pdf_page_count = qpdf::page_count,
    .pdf_shrink = shrink_pdf,
};

}  // namespace
}  // namespace tarnel::files::codecs

// C linkage keeps the symbol name unmangled for lookup by name. The pointer is untyped, so the
// caller must cast it to const FileCodecs* from the same definition.
extern "C" __attribute__((visibility("default"))) const void* tarnel_file_codecs() {
  return &tarnel::files::codecs::kTable;
}
