#include "files/pdf_open.h"

#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

#include "common/os_error.h"
#include "files/file_message.h"
#include "files/image/regular_file.h"

namespace tarnel::files {

Status process_pdf_file(QPDF& doc, const std::filesystem::path& pdf) {
  auto file = open_regular_file(pdf);
  if (!file) return fail(file.error());
  std::FILE* stream = file->release_as_stream();
  if (stream == nullptr) return fail(os_error_text(last_os_error()));
  // qpdf owns the stream from here, and closes it even when it throws.
  doc.processFile(path_text(pdf).c_str(), stream, true);
  return ok();
}

}  // namespace tarnel::files
