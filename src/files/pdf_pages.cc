#include "files/pdf_pages.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "common/os_error.h"
#include "files/hidden_runs.h"
#include "common/regular_file.h"
#include "files/file_codecs.h"
#include "files/staging.h"

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

// A page of a hostile PDF can take pdftoppm very long.
constexpr std::chrono::milliseconds kPageTimeLimit{5 * 60 * 1000};

constexpr const char* kUnreadablePdf = "PDF tidak bisa dibuka (terkunci password atau rusak)";

// A PDF point is 1/72 inch; page sizes are worked in pixels of 1/96 inch.
constexpr double kPixelsPerPoint = 96.0 / 72.0;

// Page widths in device-independent pixels as shown: the crop box, turned
// by /Rotate. A PDF locked against opening fails (qpdf throws without its
// password); one locked only against changes opens and renders like any
// other.
Result<std::vector<double>> page_widths(const fs::path& pdf, const ReadableFile& source) {
  auto codecs = file_codecs();
  if (!codecs) return fail(codecs.error());
  // A stream of its own over the proved file (pdftoppm reads it through
  // its own descriptor, at its own offset).
  ReadableFile copy(::fcntl(source.fd(), F_DUPFD_CLOEXEC, 0));
  if (copy.fd() < 0 || ::lseek(copy.fd(), 0, SEEK_SET) != 0) return fail(os_error_text(last_os_error()));
  std::FILE* stream = copy.release_as_stream();
  if (stream == nullptr) return fail(os_error_text(last_os_error()));
  auto widths = (*codecs)->pdf_page_widths(stream, path_text(pdf));
  if (!widths) return fail(kUnreadablePdf);
  for (double& w : *widths) w *= kPixelsPerPoint;
  return std::move(*widths);
}

// Draws one page to "<prefix>.<png|jpg>"; the error text when it fails.
Status draw_page(ConvertContext& ctx, const ReadableFile& pdf, uint32_t page, uint32_t width, const fs::path& prefix,
                 std::string_view format) {
  ProcessCommand command;
  command.program = find_on_path("pdftoppm", ctx.env).value_or("pdftoppm").native();
  std::string n = std::to_string(page);
  command.args = {"-f", n, "-l", n, "-scale-to-x", std::to_string(width), "-scale-to-y", "-1", "-singlefile"};
  if (format == "png") {
    command.args.push_back("-png");
  } else {
    command.args.insert(command.args.end(), {"-jpeg", "-jpegopt", "quality=92"});
  }
  command.args.push_back(inherited_fd_path(0));
  command.inherited_fds = {pdf.fd()};
  command.args.push_back(prefix.native());
  command.time_limit = kPageTimeLimit;
  auto out = ctx.programs.run(command);
  if (!out) return fail(out.error());
  if (out->success()) return ok();
  ::unlink((prefix.native() + "." + std::string(format)).c_str());
  if (auto line = last_error_line(out->err)) return fail(*line);
  return fail("pdftoppm: " + describe_exit(*out));
}

}  // namespace

uint32_t page_pixel_width(double width) {
  double w = std::floor(2 * width);
  return static_cast<uint32_t>(std::clamp(std::isfinite(w) ? w : 200.0, 200.0, 6000.0));
}

std::string page_file_name(std::string_view stem, uint32_t page, std::string_view format) {
  return fmt::format("{}_{:03}.{}", stem, page, format);
}

Result<fs::path> render_pdf_pages(ConvertContext& ctx, const fs::path& pdf, const ConvertParts& parts,
                                  std::string_view format) {
  // pdftoppm reads the file that proved regular, never the name.
  auto source = open_source(pdf);
  if (!source) return fail(message_detail_or_key(source.error()));
  auto widths = page_widths(pdf, *source);
  if (!widths) return fail(widths.error());
  if (widths->empty()) return fail("PDF kosong");
  fs::path folder = parts.folder.empty() ? fs::path(".") : parts.folder;

  if (widths->size() == 1) {
    auto target = claim_convert_path(parts.folder, parts.stem, format);
    if (!target) return fail(target.error());
    auto staging = StagingFolder::create(folder);
    if (!staging) {
      ::unlink(target->c_str());
      return fail(message_detail_or_key(staging.error()));
    }
    fs::path prefix = staging->path() / "page";
    if (auto st = draw_page(ctx, *source, 1, page_pixel_width(widths->front()), prefix, format); !st) {
      ::unlink(target->c_str());
      return fail(st.error());
    }
    // Our own empty file is what the picture replaces.
    if (::rename((prefix.native() + "." + std::string(format)).c_str(), target->c_str()) != 0) {
      auto text = os_error_text(last_os_error());
      ::unlink(target->c_str());
      return fail(text);
    }
    return *target;
  }

  auto made = claim_convert_path(parts.folder, parts.stem, "", true);
  if (!made) return fail("Gagal membuat folder: " + made.error());
  for (uint32_t i = 0; i < widths->size(); ++i) {
    fs::path prefix = *made / page_file_name(parts.stem, i + 1, "");
    prefix = prefix.native().substr(0, prefix.native().size() - 1);  // without the dot
    if (auto st = draw_page(ctx, *source, i + 1, page_pixel_width((*widths)[i]), prefix, format); !st)
      return fail(st.error());
  }
  return *made;
}

}  // namespace tarnel::files
