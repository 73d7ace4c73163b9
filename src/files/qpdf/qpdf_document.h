#pragma once
// What the file tools read and write through qpdf, behind a header that
// names none of qpdf's own. qpdf's headers do not compile as C++20 or later
// with clang 16 (JSON.hh holds a vector of a type still incomplete, whose
// destructor clang instantiates early), so only this module includes them,
// and it is compiled as C++17: keep this header to plain standard types.
//
// Each call reads the document from `stream`, which the caller opened and
// proved to be a regular file (qpdf never opens a user's name itself: a FIFO
// under a document's name would hold it), takes the stream over and closes
// it; `name` only labels qpdf's messages. It holds the whole document while
// it runs; no exception leaves these calls.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnel::files::qpdf {

// The width in points of each page as shown: its crop box, turned by
// /Rotate. None when the file cannot be read, or needs a password to open
// (a document locked only against changes reads like any other).
std::optional<std::vector<double>> page_widths(std::FILE* stream, const std::string& name);

// The number of pages (0 for a document without a page tree); none when the
// file cannot be read.
std::optional<uint64_t> page_count(std::FILE* stream, const std::string& name);

struct RecodedPhoto {
  std::string data;  // a baseline JPEG
  uint32_t width = 0;
  uint32_t height = 0;
};
// Re-encodes a photo's JPEG with its colour components (1 or 3); none
// leaves the photo as it is.
using RecodePhoto = std::function<std::optional<RecodedPhoto>(std::string_view jpeg, int components)>;
// The colour components of a JPEG, or none.
using JpegComponents = std::function<std::optional<int>(std::string_view jpeg)>;

struct Shrunk {
  enum class Outcome { Written, Locked, Failed };
  Outcome outcome = Outcome::Failed;
  std::string bytes;  // the new document (Written)
  std::string error;  // the library's text (Failed)
};

// The document rewritten lighter: plain photos (JPEG alone, no mask)
// re-encoded when that makes them smaller, empty streams and the references
// to them dropped, only what the trailer reaches written, unfiltered
// streams deflated. A protected document (any password) is Locked, never
// rewritten.
Shrunk shrink(std::FILE* stream, const std::string& name, const JpegComponents& components, const RecodePhoto& recode);

}  // namespace tarnel::files::qpdf
