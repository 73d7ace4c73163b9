// Compiled as C++17: see qpdf_document.h.
#include "files/qpdf/qpdf_document.h"

// Must stand before the qpdf headers, which read it: at this level they drop their old
// PointerHolder type and the code works with std::shared_ptr.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <exception>
#include <set>
#include <utility>

namespace tarnel::files::qpdf {

namespace {

// Hands the stream to qpdf, which closes it even when it throws.
void read_from(QPDF& doc, std::FILE* stream, const std::string& name) {
  doc.processFile(name.c_str(), stream, true);
}

}  // namespace

std::optional<std::vector<double>> page_widths(std::FILE* stream, const std::string& name) {
  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    read_from(doc, stream, name);
    std::vector<double> widths;
    for (auto& page : QPDFPageDocumentHelper(doc).getAllPages()) {
      auto box = page.getCropBox().getArrayAsRectangle();
      // The corners of a PDF rectangle may come in either order, hence the absolute values.
      double w = std::abs(box.urx - box.llx), h = std::abs(box.ury - box.lly);
      // /Rotate can be inherited from a parent node of the page tree, so it is read through the
      // page helper and not straight from the page's dictionary.
      auto rotate = page.getAttribute("/Rotate", false);
      // The double remainder brings negative angles into 0 to 179: -90 gives -90, then 90, and
      // swaps the sides, as 270 does; 180 gives 0 and does not.
      if (rotate.isInteger() && ((rotate.getIntValue() % 180) + 180) % 180 == 90) std::swap(w, h);
      widths.push_back(w);
    }
    return widths;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<uint64_t> page_count(std::FILE* stream, const std::string& name) {
  try {
    QPDF doc;
    doc.setSuppressWarnings(true);
    read_from(doc, stream, name);
    auto root = doc.getRoot();
    // Settled before the pages are listed, so that a document without a page tree answers 0 and
    // stays apart from the none of a read failure.
    if (!root.isDictionary() || !root.getKey("/Pages").isDictionary()) return 0;
    return QPDFPageDocumentHelper(doc).getAllPages().size();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

namespace {

// Accepts the name itself or an array holding just that name. With a second filter in the chain
// the raw stream bytes would not be a JPEG, and `recode_photo` hands them on undecoded.
bool is_dct_only(QPDFObjectHandle filter) {
  if (filter.isName()) return filter.getName() == "/DCTDecode";
  return filter.isArray() && filter.getArrayNItems() == 1 && filter.getArrayItem(0).isName() &&
         filter.getArrayItem(0).getName() == "/DCTDecode";
}

// A photo we may re-encode: an image, JPEG alone, no mask of any kind.
bool is_plain_photo(QPDFObjectHandle dict) {
  return dict.getKey("/Subtype").isNameAndEquals("/Image") && is_dct_only(dict.getKey("/Filter")) &&
         !(dict.getKey("/ImageMask").isBool() && dict.getKey("/ImageMask").getBoolValue()) && !dict.hasKey("/Mask");
}

void recode_photo(QPDFObjectHandle stream, const JpegComponents& components_of, const RecodePhoto& recode) {
  QPDFObjectHandle dict = stream.getDict();
  if (!is_plain_photo(dict)) return;
  // `data` only views this buffer, so `raw` has to live until the last use of `data` below.
  auto raw = stream.getRawStreamData();
  std::string_view data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  if (data.size() < 12) return;
  auto components = components_of(data);
  // Grey and three-colour photos only; a four-component CMYK picture stays as it is.
  if (!components || (*components != 1 && *components != 3)) return;
  auto recoded = recode(data, *components);
  // A result of equal size is dropped too: the photo is replaced only when bytes are saved.
  if (!recoded || recoded->data.size() >= data.size()) return;
  // The new data is again a JPEG, so the old filter is kept. The width, height and bit depth must
  // follow it, because the new picture may have other dimensions, and the old decode parameters
  // belonged to the old data.
  stream.replaceStreamData(recoded->data, dict.getKey("/Filter"), QPDFObjectHandle::newNull());
  dict.replaceKey("/Width", QPDFObjectHandle::newInteger(recoded->width));
  dict.replaceKey("/Height", QPDFObjectHandle::newInteger(recoded->height));
  dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
  dict.removeKey("/DecodeParms");
}

using ObjectIds = std::set<QPDFObjGen>;

// Removes every reference to the given objects held inside `h`'s direct
// dictionaries and arrays.
void drop_references(QPDFObjectHandle h, const ObjectIds& gone, int depth = 0) {
  // Limits recursion into directly nested values. Indirect objects are not entered, so reference
  // cycles cannot arise here; `shrink` visits each object by itself.
  if (depth > 100) return;
  if (h.isStream()) h = h.getDict();
  if (h.isDictionary()) {
    // `getKeys` returns a set of its own, so removing a key does not disturb the loop.
    for (const auto& key : h.getKeys()) {
      QPDFObjectHandle value = h.getKey(key);
      if (value.isIndirect()) {
        if (gone.count(value.getObjGen()) != 0) h.removeKey(key);
      } else {
        drop_references(value, gone, depth + 1);
      }
    }
  } else if (h.isArray()) {
    // Runs from the end because erasing shifts the later items down: after item 1 of 3 goes, the
    // old item 2 sits at 1, already checked.
    for (int i = h.getArrayNItems() - 1; i >= 0; --i) {
      QPDFObjectHandle item = h.getArrayItem(i);
      if (item.isIndirect()) {
        if (gone.count(item.getObjGen()) != 0) h.eraseItem(i);
      } else {
        drop_references(item, gone, depth + 1);
      }
    }
  }
}

}  // namespace

Shrunk shrink(std::FILE* stream, const std::string& name, const JpegComponents& components,
              const RecodePhoto& recode) {
  Shrunk out;
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
      read_from(pdf, stream, name);
    } catch (const QPDFExc& e) {
      // A document that needs a password is an answer of its own, not a failure; other errors go
      // on to the outer handler.
      if (e.getErrorCode() == qpdf_e_password) {
        out.outcome = Shrunk::Outcome::Locked;
        return out;
      }
      throw;
    }
    // Never rewrite a protected document, whatever its password.
    if (pdf.getTrailer().hasKey("/Encrypt") || pdf.isEncrypted()) {
      out.outcome = Shrunk::Outcome::Locked;
      return out;
    }

    std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
    for (auto& object : objects)
      if (object.isStream()) recode_photo(object, components, recode);

    ObjectIds empty;
    for (auto& object : objects)
      if (object.isStream() && object.getRawStreamData()->getSize() == 0) empty.insert(object.getObjGen());
    if (!empty.empty()) {
      // The trailer is not among the listed objects, so it is cleaned separately. Once no
      // reference is left, the writer no longer reaches the empty streams and leaves them out.
      drop_references(pdf.getTrailer(), empty);
      for (auto& object : objects)
        if (empty.count(object.getObjGen()) == 0) drop_references(object, empty);
    }

    // Only what the trailer reaches is written; already filtered streams
    // stay as they are, unfiltered ones are deflated.
    QPDFWriter writer(pdf);
    // The result is built in memory and handed back as bytes; storing it is left to the caller.
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setCompressStreams(true);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setLinearization(false);
    writer.write();
    auto bytes = writer.getBufferSharedPointer();
    out.outcome = Shrunk::Outcome::Written;
    out.bytes.assign(reinterpret_cast<const char*>(bytes->getBuffer()), bytes->getSize());
  } catch (const std::exception& e) {
    out.outcome = Shrunk::Outcome::Failed;
    out.bytes.clear();
    out.error = e.what();
  }
  return out;
}

}  // namespace tarnel::files::qpdf
