#include "files/pdf_shrink.h"

#include <sys/stat.h>

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <cmath>
#include <set>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "files/jpeg_recode.h"
#include "files/output_names.h"
#include "files/pdf_open.h"

namespace tarnel::files {

namespace fs = std::filesystem;

std::string size_text(uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = -1;
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  if (value < 10) return fmt::format("{:.1f} {}", value, kUnits[unit]);
  return fmt::format("{} {}", std::llround(value), kUnits[unit]);
}

namespace {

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

void recode_photo(QPDFObjectHandle stream) {
  QPDFObjectHandle dict = stream.getDict();
  if (!is_plain_photo(dict)) return;
  auto raw = stream.getRawStreamData();
  std::string_view data(reinterpret_cast<const char*>(raw->getBuffer()), raw->getSize());
  if (data.size() < 12) return;
  auto components = jpeg_components(data);
  if (!components || (*components != 1 && *components != 3)) return;
  auto recoded = recode_jpeg(data, *components);
  if (!recoded || recoded->data.size() >= data.size()) return;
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
  if (depth > 100) return;
  if (h.isStream()) h = h.getDict();
  if (h.isDictionary()) {
    for (const auto& key : h.getKeys()) {
      QPDFObjectHandle value = h.getKey(key);
      if (value.isIndirect()) {
        if (gone.contains(value.getObjGen())) h.removeKey(key);
      } else {
        drop_references(value, gone, depth + 1);
      }
    }
  } else if (h.isArray()) {
    for (int i = h.getArrayNItems() - 1; i >= 0; --i) {
      QPDFObjectHandle item = h.getArrayItem(i);
      if (item.isIndirect()) {
        if (gone.contains(item.getObjGen())) h.eraseItem(i);
      } else {
        drop_references(item, gone, depth + 1);
      }
    }
  }
}

}  // namespace

FileResult<std::string> shrink_pdf_bytes(const fs::path& source) {
  std::string name = file_name_text(source);
  try {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
      if (auto st = process_pdf_file(pdf, source); !st)
        return with_file_error(source, st.error());
    } catch (const QPDFExc& e) {
      if (e.getErrorCode() == qpdf_e_password)
        return std::unexpected(add_message_var(new_file_message("fileErr.pdfLocked"), "name", name));
      throw;
    }
    // Never rewrite a protected document, whatever its password.
    if (pdf.getTrailer().hasKey("/Encrypt") || pdf.isEncrypted())
      return std::unexpected(add_message_var(new_file_message("fileErr.pdfLocked"), "name", name));

    std::vector<QPDFObjectHandle> objects = pdf.getAllObjects();
    for (auto& object : objects)
      if (object.isStream()) recode_photo(object);

    ObjectIds empty;
    for (auto& object : objects)
      if (object.isStream() && object.getRawStreamData()->getSize() == 0) empty.insert(object.getObjGen());
    if (!empty.empty()) {
      drop_references(pdf.getTrailer(), empty);
      for (auto& object : objects)
        if (!empty.contains(object.getObjGen())) drop_references(object, empty);
    }

    // Only what the trailer reaches is written; already filtered streams
    // stay as they are, unfiltered ones are deflated.
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setObjectStreamMode(qpdf_o_disable);
    writer.setCompressStreams(true);
    writer.setDecodeLevel(qpdf_dl_none);
    writer.setLinearization(false);
    writer.write();
    auto out = writer.getBufferSharedPointer();
    return std::string(reinterpret_cast<const char*>(out->getBuffer()), out->getSize());
  } catch (const std::exception& e) {
    FileMessage message = add_message_var(new_file_message("fileErr.withFile"), "name", name);
    return std::unexpected(add_error_detail(std::move(message), std::string_view(e.what())));
  }
}

namespace {

uint64_t file_size_or_zero(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Takes the first free "<stem> (kecil)" name by creating it with the bytes.
FileResult<fs::path> write_copy(const fs::path& source, std::string_view bytes) {
  fs::path folder = source.parent_path().empty() ? fs::path(".") : source.parent_path();
  std::string stem = display_stem(source) + " (kecil)";
  for (uint64_t n = 0;; ++n) {
    fs::path candidate = folder / numbered_output_name(stem, "pdf", n);
    std::error_code ec = create_new_file(candidate, bytes);
    if (!ec) return candidate;
    if (ec != std::errc::file_exists) return detail_error(os_error_text(ec));
  }
}

}  // namespace

FileResult<FileToolResult> pdf_shrink(FileActionContext&, const std::vector<std::string>& paths) {
  uint64_t before = 0, after = 0;
  std::optional<fs::path> last;
  for (const auto& text : paths) {
    fs::path source(text);
    struct stat st {};
    if (::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return file_error("fileErr.pdfFolder");
    auto bytes = shrink_pdf_bytes(source);
    if (!bytes) return std::unexpected(bytes.error());
    // A copy that is not smaller is never written: nothing to clean up.
    uint64_t size = file_size_or_zero(source);
    if (bytes->empty() || bytes->size() >= size) continue;
    auto copy = write_copy(source, *bytes);
    if (!copy) return std::unexpected(copy.error());
    before += size;
    after += bytes->size();
    last = *copy;
  }
  if (!last) return FileToolResult{new_file_message("fileOk.pdfOptimal"), std::nullopt};
  FileMessage message = new_file_message("fileOk.pdfShrunk");
  message = add_message_var(std::move(message), "saved", std::to_string((before - after) * 100 / before));
  message = add_message_var(std::move(message), "before", size_text(before));
  message = add_message_var(std::move(message), "after", size_text(after));
  return FileToolResult{std::move(message), last};
}

}  // namespace tarnel::files
