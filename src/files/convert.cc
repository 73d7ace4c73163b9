/*
 * Converts a list of files with one action and sums up the outcome in one reply. convert_files
 * calls convert_one for each path; that function splits the name, checks the extension where the
 * action demands one, checks that the path is a regular file, and then passes it to the matching
 * converter. Icons go through the codecs table, the other actions to functions of this namespace.
 * A file's failure becomes text in a list and does not end the loop.
 */
#include "files/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/os_error.h"
#include "common/regular_file.h"
#include "files/file_codecs.h"
#include "files/office_convert.h"
#include "files/output_names.h"
#include "files/pdf_pages.h"
#include "files/trace_svg.h"

namespace tarnel::files {

namespace fs = std::filesystem;

// Has the same name as the function behind the table, but only fetches the table and forwards the
// call. If the table cannot be had, its error becomes the error of this file.
Result<fs::path> convert_to_icon(const fs::path& path, const ConvertParts& parts) {
  auto codecs = file_codecs();
  if (!codecs) return fail(codecs.error());
  return (*codecs)->convert_to_icon(path, parts);
}

namespace {

// Compares exactly, which works because convert_path_parts has lowered the extension: "Surat.PDF"
// matches "pdf". A name without an extension matches nothing.
bool has_extension(const ConvertParts& parts, std::initializer_list<std::string_view> accepted) {
  if (!parts.extension) return false;
  for (auto ext : accepted)
    if (*parts.extension == ext) return true;
  return false;
}

// Every conversion reads one file: anything else (a folder, a FIFO that
// would hold the worker) is refused before a library or program sees it.
template <typename Run>
Result<fs::path> when_regular(const fs::path& path, Run run) {
  // `run` is called only after this check passes, which is why the callers wrap their work in a
  // lambda.
  if (auto st = require_regular_file(path); !st) return fail(st.error());
  return run();
}

// An unknown action is noticed here, once per path, so it shows up as a failure of each file. For
// PDF and office actions the extension is tested first, so a wrong name is reported before the
// file itself is looked at.
Result<fs::path> convert_one(ConvertContext& ctx, const std::string& action, const fs::path& path) {
  ConvertParts parts = convert_path_parts(path);
  if (action == "img_ico") return when_regular(path, [&] { return convert_to_icon(path, parts); });
  if (action == "img_svg") return when_regular(path, [&] { return trace_to_svg(ctx, path, parts); });
  if (action == "pdf_png" || action == "pdf_jpg") {
    if (!has_extension(parts, {"pdf"})) return fail("Bukan file PDF");
    return when_regular(path, [&] { return render_pdf_pages(ctx, path, parts, action == "pdf_png" ? "png" : "jpg"); });
  }
  if (action == "doc_pdf") {
    if (!has_extension(parts, {"doc", "docx", "odt", "rtf"})) return fail("Bukan file Word");
    // The flag picks the direction: true for document to PDF, false for PDF to document.
    return when_regular(path, [&] { return convert_office_document(ctx, path, true); });
  }
  if (action == "pdf_docx") {
    if (!has_extension(parts, {"pdf"})) return fail("Bukan file PDF");
    return when_regular(path, [&] { return convert_office_document(ctx, path, false); });
  }
  return fail("Aksi tidak dikenal: " + action);
}

}  // namespace

Result<FileToolResult> convert_files(ConvertContext& ctx, const std::string& action,
                                     const std::vector<std::string>& paths) {
  if (paths.empty()) return fail("Tidak ada file");
  std::vector<fs::path> done;
  std::vector<std::string> failures;
  for (const auto& text : paths) {
    fs::path path(text);
    auto written = convert_one(ctx, action, path);
    if (written) done.push_back(*written);
    else failures.push_back(file_name_text(path) + ": " + written.error());
  }
  // With no success the call itself fails and lists every file, as in "a.pdf: ...; b.pdf: ...".
  if (done.empty()) {
    std::string joined;
    for (const auto& f : failures) joined += (joined.empty() ? "" : "; ") + f;
    return fail(joined);
  }
  std::string message;
  // In a mixed result only the first failure is spelled out: three files with one failure give "2
  // berhasil, 1 gagal (...)".
  if (!failures.empty()) message = fmt::format("{} berhasil, {} gagal ({})", done.size(), failures.size(), failures.front());
  else if (done.size() == 1) message = "Disimpan: " + file_name_text(done.front());
  else message = fmt::format("{} file berhasil diubah", done.size());
  // `done` is not empty here, so front() is valid; it is the first file that succeeded.
  return FileToolResult{message, done.front()};
}

}  // namespace tarnel::files
