#pragma once
// Reading a user's PDF with qpdf: only once it proved to be a regular file,
// opened without blocking (a FIFO named like a document is refused at once),
// and qpdf reads that very descriptor, never the name again.
#include <filesystem>

#include "common/result.h"

class QPDF;

namespace tarnel::files {

// Opens `pdf` and hands it to `doc.processFile`. An error text when the name
// is not a regular file or cannot be opened; whatever qpdf throws (damage,
// a password) is thrown on to the caller.
Status process_pdf_file(QPDF& doc, const std::filesystem::path& pdf);

}  // namespace tarnel::files
