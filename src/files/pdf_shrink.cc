/*
 * Writes a smaller copy beside each PDF whose rewritten bytes come out shorter than the file.
 * pdf_shrink takes the paths in order: shrink_pdf_bytes gets the new bytes from the codecs, the
 * two sizes are compared, and write_copy stores a winner under a free name. The totals count
 * written copies alone and feed the final message. The first error ends the call, and copies
 * written before it stay.
 */
#include "files/pdf_shrink.h"

#include <sys/stat.h>

#include <cmath>

#include <fmt/format.h>

#include "common/atomic_file.h"
#include "common/os_error.h"
#include "files/file_codecs.h"
#include "files/output_names.h"
#include "common/regular_file.h"

namespace tarnel::files {

namespace fs = std::filesystem;

std::string size_text(uint64_t bytes) {
  if (bytes < 1024) return fmt::format("{} B", bytes);
  static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes);
  int unit = -1;
  // The first division gives KB, hence the start at -1: 1536 becomes 1.5 with unit 0. Stopping at
  // unit 3 keeps the index inside kUnits, so 2^50 bytes print as "1024 TB".
  while (value >= 1024 && unit < 3) {
    value /= 1024;
    ++unit;
  }
  if (value < 10) return fmt::format("{:.1f} {}", value, kUnits[unit]);
  return fmt::format("{} {}", std::llround(value), kUnits[unit]);
}

FileResult<std::string> shrink_pdf_bytes(const fs::path& source) {
  std::string name = file_name_text(source);
  auto codecs = file_codecs();
  if (!codecs) return detail_error(codecs.error());
  auto stream = open_regular_stream(source);
  if (!stream) return with_file_error(source, stream.error());
  auto shrunk = (*codecs)->pdf_shrink(*stream, name);
  switch (shrunk.outcome) {
    case qpdf::Shrunk::Outcome::Written:
      return std::move(shrunk.bytes);
    case qpdf::Shrunk::Outcome::Locked:
      return std::unexpected(add_message_var(new_file_message("fileErr.pdfLocked"), "name", name));
    case qpdf::Shrunk::Outcome::Failed:
      // Failed leaves the switch for the message below, which carries the codec's own error text
      // as its detail.
      break;
  }
  FileMessage message = add_message_var(new_file_message("fileErr.withFile"), "name", name);
  return std::unexpected(add_error_detail(std::move(message), std::string_view(shrunk.error)));
}

namespace {

// A failed stat gives 0, which no result can be smaller than, so pdf_shrink then skips the file.
uint64_t file_size_or_zero(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// Takes the first free "<stem> (kecil)" name by creating it with the bytes.
FileResult<fs::path> write_copy(const fs::path& source, std::string_view bytes) {
  fs::path folder = source.parent_path().empty() ? fs::path(".") : source.parent_path();
  std::string stem = display_stem(source) + " (kecil)";
  // Creating the file is itself the test for a free name, so no other program can take it in
  // between. Just file_exists moves on to the next number; another error, such as a full disk,
  // would repeat for each name and ends the loop.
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
    // When stat fails the path goes on, and opening it in shrink_pdf_bytes reports the error.
    if (::stat(source.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return file_error("fileErr.pdfFolder");
    auto bytes = shrink_pdf_bytes(source);
    if (!bytes) return std::unexpected(bytes.error());
    // A copy that is not smaller is never written: nothing to clean up.
    uint64_t size = file_size_or_zero(source);
    // Past this line size is larger than the new length, so the unsigned before - after cannot
    // wrap and before is above zero for the division.
    if (bytes->empty() || bytes->size() >= size) continue;
    auto copy = write_copy(source, *bytes);
    if (!copy) return std::unexpected(copy.error());
    before += size;
    after += bytes->size();
    last = *copy;
  }
  if (!last) return FileToolResult{new_file_message("fileOk.pdfOptimal"), std::nullopt};
  FileMessage message = new_file_message("fileOk.pdfShrunk");
  // Whole percent, rounded down: 3000 bytes before and 1000 after give 2000 * 100 / 3000 = 66.
  message = add_message_var(std::move(message), "saved", std::to_string((before - after) * 100 / before));
  message = add_message_var(std::move(message), "before", size_text(before));
  message = add_message_var(std::move(message), "after", size_text(after));
  return FileToolResult{std::move(message), last};
}

}  // namespace tarnel::files
