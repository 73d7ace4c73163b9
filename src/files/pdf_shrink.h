#pragma once
// pdf_shrink: a lighter copy of each selected PDF beside it, "<stem>
// (kecil).pdf", kept only when it really is smaller. Large photos are scaled
// to fit 1600 x 1600 and re-encoded at quality 60, unreachable objects and
// empty streams go, and uncompressed streams are deflated. qpdf's library
// reads and writes the document.
//
// Runs on the calling command's blocking worker, one file at a time; each
// document is held whole in memory while it is rewritten.
#include <cstdint>
#include <string>
#include <vector>

#include "files/file_action.h"

namespace tarnel::files {

FileResult<FileToolResult> pdf_shrink(FileActionContext& ctx, const std::vector<std::string>& paths);

// "900 B", "1.5 KB", "977 KB", "20 MB": one decimal below 10, none from 10 on.
std::string size_text(uint64_t bytes);

// The shrunk bytes of one PDF, or the refusal (fileErr.withFile,
// fileErr.pdfLocked) for it.
FileResult<std::string> shrink_pdf_bytes(const std::filesystem::path& source);

}  // namespace tarnel::files
