#include "files/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/os_error.h"
#include "files/image/image_codec.h"
#include "files/image/image_ops.h"
#include "files/image/regular_file.h"
#include "files/office_convert.h"
#include "files/output_names.h"
#include "files/pdf_pages.h"
#include "files/trace_svg.h"

namespace tarnel::files {

namespace fs = std::filesystem;

ConvertParts convert_path_parts(const fs::path& path) {
  ConvertParts parts;
  parts.folder = path.parent_path();
  std::string name = file_name_text(path);
  if (name.empty()) {
    parts.stem = "file";
    return parts;
  }
  auto split = split_file_name(name);
  parts.stem = split.stem;
  if (split.extension) {
    std::string ext = *split.extension;
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    parts.extension = ext;
  }
  return parts;
}

Result<fs::path> claim_convert_path(const fs::path& folder, std::string_view name, std::string_view extension,
                                    bool folder_kind) {
  fs::path base = folder.empty() ? fs::path(".") : folder;
  for (uint64_t n = 1;; ++n) {
    std::string candidate = n == 1 ? std::string(name) : fmt::format("{} ({})", name, n);
    if (!extension.empty()) candidate += "." + std::string(extension);
    fs::path path = base / candidate;
    int rc = folder_kind ? ::mkdir(path.c_str(), 0755)
                         : ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (rc >= 0) {
      if (!folder_kind) ::close(rc);
      return path;
    }
    if (errno != EEXIST) return fail(os_error_text(last_os_error()));
  }
}

Status write_claimed(const fs::path& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(os_error_text(last_os_error()));
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      auto text = os_error_text(last_os_error());
      ::close(fd);
      return fail(text);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return fail(os_error_text(last_os_error()));
  return ok();
}

Result<fs::path> convert_to_icon(const fs::path& path, const ConvertParts& parts) {
  auto image = open_image(path, Access::Sequential);
  if (!image) return fail("Gagal membuka gambar: " + image.error());
  std::string bytes;
  try {
    vips::VImage picture = *image;
    uint32_t w = picture.width(), h = picture.height();
    if (w >= 257 || h >= 257) {
      PixelSize fitted = fit_inside({w, h}, {256, 256});
      picture = picture.resize(double(fitted.width) / w, vips::VImage::option()
                                                            ->set("vscale", double(fitted.height) / h)
                                                            ->set("kernel", VIPS_KERNEL_LANCZOS3));
    }
    auto encoded = encode_image(to_rgba8(picture), "ico", {});
    if (!encoded) return fail("Gagal menyimpan ICO: " + encoded.error());
    bytes = std::move(*encoded);
  } catch (const vips::VError& e) {
    return fail("Gagal membuka gambar: " + take_vips_error(e));
  }
  auto target = claim_convert_path(parts.folder, parts.stem, "ico");
  if (!target) return fail(target.error());
  if (auto st = write_claimed(*target, bytes); !st) {
    ::unlink(target->c_str());
    return fail("Gagal menyimpan ICO: " + st.error());
  }
  return *target;
}

namespace {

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
  if (auto st = require_regular_file(path); !st) return fail(st.error());
  return run();
}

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
  if (done.empty()) {
    std::string joined;
    for (const auto& f : failures) joined += (joined.empty() ? "" : "; ") + f;
    return fail(joined);
  }
  std::string message;
  if (!failures.empty()) message = fmt::format("{} berhasil, {} gagal ({})", done.size(), failures.size(), failures.front());
  else if (done.size() == 1) message = "Disimpan: " + file_name_text(done.front());
  else message = fmt::format("{} file berhasil diubah", done.size());
  return FileToolResult{message, done.front()};
}

}  // namespace tarnel::files
