/*
 * Makes noise JPEGs, wraps images in PDF pages and reads the image sizes back from a PDF. A test
 * fills PdfOptions, write_test_pdf turns it into a file with the image pages first, and pdf_images
 * lists what a file holds. Writer and reader meet at the resource name /Im0, so both must change
 * together. Failed libvips calls are turned into exceptions, and qpdf reports its own errors that
 * way too.
 */
#pragma once
// Small PDFs for the tests, built with qpdf: pages that show one image each
// (JPEG data and extra dictionary entries chosen by the test), text pages,
// and password-protected documents. JPEGs come from libvips' noise, which
// compresses badly: a real photo's worst case.
#define POINTERHOLDER_TRANSITION 4
#include <vips/vips.h>

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnel::testing {

// Noise of `bands` bands (4 is CMYK) as a JPEG at quality 95.
inline std::string noise_jpeg(int width, int height, int bands) {
  // Repeated calls are harmless: libvips initialises once for the process.
  vips_init("tarnel-test");
  VipsImage* noise = nullptr;
  VipsImage* bytes = nullptr;
  VipsImage* tagged = nullptr;
  std::vector<VipsImage*> layers;
  for (int i = 0; i < bands; ++i) {
    VipsImage* layer = nullptr;
    // One noise image per band, so the bands do not repeat each other, which would make the
    // picture compress better.
    if (vips_gaussnoise(&layer, width, height, "mean", 128.0, "sigma", 60.0, nullptr) != 0)
      throw std::runtime_error("noise");
    layers.push_back(layer);
  }
  if (vips_bandjoin(layers.data(), &noise, bands, nullptr) != 0) throw std::runtime_error("bandjoin");
  // The noise is floating point and can leave the 8-bit range. The cast clips it: three sigmas
  // above the mean is 128 + 3 * 60 = 308, stored as 255.
  if (vips_cast_uchar(noise, &bytes, nullptr) != 0) throw std::runtime_error("cast");
  // The joined bands need a colour meaning before saving. vips_copy only relabels them and
  // converts no sample, so four bands are saved as CMYK.
  VipsInterpretation kind = bands == 1   ? VIPS_INTERPRETATION_B_W
                            : bands == 4 ? VIPS_INTERPRETATION_CMYK
                                         : VIPS_INTERPRETATION_sRGB;
  if (vips_copy(bytes, &tagged, "interpretation", kind, nullptr) != 0) throw std::runtime_error("copy");
  void* buf = nullptr;
  size_t len = 0;
  // libvips works lazily, so the pixels are computed during this call; the images above are
  // released only after it.
  if (vips_jpegsave_buffer(tagged, &buf, &len, "Q", 95, nullptr) != 0) throw std::runtime_error("jpegsave");
  std::string out(static_cast<char*>(buf), len);
  g_free(buf);
  for (auto* l : layers) g_object_unref(l);
  g_object_unref(noise);
  g_object_unref(bytes);
  g_object_unref(tagged);
  return out;
}

// The caller keeps width, height and colour_space in step with the JPEG, since nothing here reads
// them from its header. CMYK data, for example, needs "/DeviceCMYK" instead of the default.
struct PdfImage {
  std::string jpeg;
  int width = 0, height = 0;
  const char* colour_space = "/DeviceRGB";
  std::string extra;  // more dictionary entries, PDF syntax ("/ImageMask true")
};

struct PdfOptions {
  std::vector<PdfImage> images;  // one page each
  int text_pages = 0;            // pages of compressed text after them
  // Needed to open the file, and takes precedence when owner_password is set as well.
  const char* password = nullptr;
  double page_width = 612, page_height = 792;
  // Locked against changes only: opens without a password.
  const char* owner_password = nullptr;
};

inline void write_test_pdf(const std::filesystem::path& path, const PdfOptions& options) {
  QPDF pdf;
  pdf.emptyPDF();
  QPDFPageDocumentHelper pages(pdf);
  auto page_with = [&](const std::string& content, QPDFObjectHandle resources) {
    auto page = pdf.makeIndirectObject(QPDFObjectHandle::parse(
        "<< /Type /Page /MediaBox [0 0 " + std::to_string(options.page_width) + " " +
        std::to_string(options.page_height) + "] >>"));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", pdf.newStream(content));
    pages.addPage(QPDFPageObjectHelper(page), false);
  };
  for (const auto& image : options.images) {
    auto stream = pdf.newStream();
    // The bytes go in as they are, declared as already DCT-encoded, so the file holds exactly the
    // JPEG the test made.
    stream.replaceStreamData(image.jpeg, QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
    auto dict = stream.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
    auto extra = QPDFObjectHandle::parse("<< " + image.extra + " >>");
    // Extra entries may override the ones set above, such as /BitsPerComponent 1 for a mask, but
    // not the width and height set below.
    for (auto& key : extra.getKeys()) dict.replaceKey(key, extra.getKey(key));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(image.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(image.height));
    // A stencil mask must not have a colour space, so its presence in the extra entries suppresses
    // this one.
    if (!dict.hasKey("/ImageMask")) dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(image.colour_space));
    auto resources = QPDFObjectHandle::parse("<< /XObject << >> >>");
    resources.getKey("/XObject").replaceKey("/Im0", stream);
    page_with("q 612 0 0 792 0 0 cm /Im0 Do Q", resources);
  }
  for (int i = 0; i < options.text_pages; ++i) {
    auto resources = QPDFObjectHandle::parse("<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>");
    // Numbering counts text pages alone: after two image pages, the third page of the document
    // reads "Halaman 1".
    page_with("BT /F1 24 Tf 72 700 Td (Halaman " + std::to_string(i + 1) + ") Tj ET", resources);
  }
  QPDFWriter writer(pdf, path.c_str());
  // Affects streams without a filter, such as the page contents; the JPEG streams already have one
  // and are kept.
  writer.setCompressStreams(true);
  if (options.password)
    writer.setR6EncryptionParameters(options.password, options.password, true, true, true, true, true, true,
                                     qpdf_r3p_full, true);
  else if (options.owner_password)
    writer.setR6EncryptionParameters("", options.owner_password, false, false, false, false, false, false,
                                     qpdf_r3p_none, true);
  writer.write();
}

// Each image XObject of a PDF: "<width>x<height> <data size>".
inline std::vector<std::string> pdf_images(const std::filesystem::path& path) {
  QPDF pdf;
  pdf.processFile(path.c_str());
  std::vector<std::string> out;
  for (auto& page : QPDFPageDocumentHelper(pdf).getAllPages()) {
    // A page without an image stream at /Im0, such as a text page, adds nothing to the list.
    auto image = page.getObjectHandle().getKey("/Resources").getKey("/XObject").getKey("/Im0");
    if (image.isStream())
      out.push_back(std::to_string(image.getDict().getKey("/Width").getIntValue()) + "x" +
                    std::to_string(image.getDict().getKey("/Height").getIntValue()) + " " +
                    std::to_string(image.getRawStreamData()->getSize()));
  }
  return out;
}

}  // namespace tarnel::testing
