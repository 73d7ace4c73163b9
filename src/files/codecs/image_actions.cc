/*
 * Runs one named operation over a list of images and writes each result under a new name beside
 * its source. For each path the control flow is decode, apply_op, which returns the pixels with a
 * name and extension, then write_product, which encodes into the file it is given. The "pdf"
 * operation takes its own route: it turns all images into JPEG pages first and writes one
 * document. Errors travel as file messages, and libvips exceptions are turned into such messages
 * before they leave the public functions.
 */
#include "files/codecs/image_actions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <fmt/format.h>

#include "common/os_error.h"
#include "files/image/background_removal.h"
#include "files/image/image_codec.h"
#include "files/image/image_ops.h"
#include "files/image/pdf_writer.h"
#include "files/new_output.h"
#include "files/output_names.h"

namespace tarnel::files::codecs {

namespace fs = std::filesystem;
using vips::VImage;

namespace {

constexpr int kJpegQuality = 92;
constexpr int kPdfJpegQuality = 90;

// A real folder; a link to one is left to the decoder, which refuses it.
bool is_folder_itself(const fs::path& path) {
  // lstat describes the path itself and does not follow a link, so a link to a folder gives false
  // here.
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A bare name such as "a.png" has no parent, so its output goes to the current folder.
fs::path output_folder(const fs::path& source) {
  return source.has_parent_path() ? source.parent_path() : fs::path(".");
}

// Rotation and background removal read pixels out of order.
Access access_for(std::string_view op) {
  return op == "rotate" || op == "rmbg" ? Access::Random : Access::Sequential;
}

// `op` does not change the pixels here; it only selects how they may be read.
FileResult<VImage> decode(const fs::path& path, std::string_view op) {
  auto image = open_image(path, access_for(op));
  if (!image) return with_file_error(path, image.error());
  return *image;
}

// What an operation writes: the pixels, the output name and its extension.
struct Product {
  VImage image;
  std::string name;
  std::string extension;
};

// Runs as the write step of publish_new_file and answers with a Status, so exceptions are
// converted here. JPEG has no alpha, hence the white background; PNG takes the image as it is.
Status save_by_extension(const VImage& image, std::string_view extension, int fd) {
  try {
    if (extension == "jpg" || extension == "jpeg")
      return save_image(flatten_over_white(image), "jpg", fd, SaveOptions{.jpeg_quality = kJpegQuality});
    if (extension == "bmp" || extension == "webp") return save_image(to_rgba8(image), extension, fd, {});
    return save_image(image, extension, fd, {});
  } catch (const vips::VError& error) {
    return fail(take_vips_error(error));
  }
}

// Checks the size, copies the image into a plain RGBA raster, edits that raster in place and wraps
// it as an image again. The product is PNG whatever the source was, because the cleared background
// needs an alpha channel.
FileResult<Product> without_background(const fs::path& path, const VImage& image, const std::string& stem) {
  const std::string name = file_name_text(path);
  // Multiplied in 64 bits: 70000 x 70000 is 4.9 billion, which would wrap in 32 bits and could
  // slip under the limit. The check comes before the raster is allocated.
  if (uint64_t{static_cast<uint32_t>(image.width())} * static_cast<uint32_t>(image.height()) > kMaxBackgroundPixels)
    return std::unexpected(add_message_var(new_file_message("fileErr.imageTooBig"), "name", name));
  auto raster = to_raster(to_rgba8(image));
  if (!raster) return with_file_error(path, raster.error());
  const auto outcome = remove_background(*raster);
  if (const auto* failure = std::get_if<BackgroundFailure>(&outcome)) {
    const char* key = *failure == BackgroundFailure::TooBig ? "fileErr.imageTooBig" : "fileErr.bgNotFound";
    return std::unexpected(add_message_var(new_file_message(key), "name", name));
  }
  // from_raster gets the buffer only if it is still consistent and has the size of the source.
  if (!raster->well_formed() || raster->width != static_cast<uint32_t>(image.width()) ||
      raster->height != static_cast<uint32_t>(image.height()))
    return file_error("fileErr.imageBuild");
  return Product{from_raster(*raster), stem + " (tanpa bg)", "png"};
}

// Builds the product without writing anything. Plain conversions keep the stem and use the
// operation's name as the extension; the others add a suffix to the stem. With the stem "foto",
// shrinking "foto.jpeg" yields "foto (Dikompres)" with extension "jpg".
FileResult<Product> apply_op(std::string_view op, const fs::path& path, const VImage& image) {
  const std::string stem = display_stem(path);
  if (op == "png" || op == "jpg" || op == "webp" || op == "bmp") return Product{image, stem, std::string(op)};
  if (op == "shrink") return Product{shrink_half(image), stem + " (Dikompres)", output_image_extension(path)};
  if (op == "rotate") return Product{rotate_clockwise(image), stem + " (putar)", output_image_extension(path)};
  if (op == "rmbg") return without_background(path, image, stem);
  return std::unexpected(add_message_var_str(new_file_message("fileErr.imageOpUnknown"), "op", op));
}

// Tries numbered names through publish_new_file. UINT64_MAX means the search has no practical
// upper limit.
FileResult<fs::path> write_product(const fs::path& folder, const std::string& name, const std::string& extension,
                                   const std::function<Status(int)>& write) {
  auto written = publish_new_file(
      folder, [&](uint64_t n) { return folder / numbered_output_name(name, extension, n); }, UINT64_MAX, write);
  if (!written) return detail_error(written.error());
  return *written;
}

// Every page is encoded in memory before the output is created, so one unreadable image ends the
// call with no PDF written. The list must not be empty, which run_image_action checks, since
// paths.front() is used below.
FileResult<FileToolResult> images_to_pdf(const std::vector<std::string>& paths) {
  std::vector<ImagePage> pages;
  for (const auto& text : paths) {
    const fs::path path(text);
    if (is_folder_itself(path)) return file_error("fileErr.toPdfFolder");
    auto image = decode(path, "pdf");
    if (!image) return std::unexpected(image.error());
    auto jpeg = encode_jpeg_over_white(*image, kPdfJpegQuality);
    if (!jpeg) return std::unexpected(jpeg.error());
    // The page keeps the pixel size beside the JPEG bytes; flattening and encoding do not change
    // it.
    pages.push_back({std::move(*jpeg), static_cast<uint32_t>(image->width()), static_cast<uint32_t>(image->height())});
  }
  // The document goes beside the first image, even when the others lie elsewhere. One image lends
  // it its own stem; several share the fixed name "Gambar".
  const fs::path first(paths.front());
  const std::string name = paths.size() == 1 ? display_stem(first) : "Gambar";
  const std::string pdf = write_images_pdf(pages);
  auto out = write_product(output_folder(first), name, "pdf", [&](int fd) -> Status {
    // write may take only part of the data, so the loop drops what was written and goes on with
    // the rest. An interrupted call is simply repeated.
    for (std::string_view rest = pdf; !rest.empty();) {
      const ssize_t n = ::write(fd, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(os_error_text(last_os_error()));
      rest.remove_prefix(static_cast<size_t>(n));
    }
    return ok();
  });
  if (!out) return std::unexpected(out.error());
  return FileToolResult{add_message_var(new_file_message("fileOk.saved"), "name", file_name_text(*out)), *out};
}

}  // namespace

// Looks at the file name, not the content: "a.JPEG" gives "jpg" and "a.gif" gives "png".
std::string output_image_extension(const fs::path& source) {
  const std::string ext = lower_extension(source);
  if (ext == "jpeg" || ext == "jpg") return "jpg";
  if (ext == "png" || ext == "webp" || ext == "bmp") return ext;
  return "png";
}

// Both ways of failing, an error result and a libvips exception, end as the same kind of file
// message.
FileResult<std::string> encode_jpeg_over_white(const VImage& image, int quality) {
  try {
    auto bytes = encode_image(flatten_over_white(image), "jpg", SaveOptions{.jpeg_quality = quality});
    if (!bytes) return detail_error(bytes.error());
    return *bytes;
  } catch (const vips::VError& error) {
    return detail_error(take_vips_error(error));
  }
}

FileResult<FileToolResult> run_image_action(std::string_view op, const std::vector<std::string>& paths) {
  if (paths.empty()) return file_error("fileErr.noFiles");
  if (op == "pdf") return images_to_pdf(paths);
  std::optional<fs::path> last_output;
  for (const auto& text : paths) {
    const fs::path path(text);
    // Checked for each path just before its decode, so a folder in third place is found only after
    // two images have been written.
    if (is_folder_itself(path)) return file_error("fileErr.notImage");
    auto image = decode(path, op);
    if (!image) return std::unexpected(image.error());
    // Declared outside the try block because the write step below still needs it.
    FileResult<Product> product;
    try {
      product = apply_op(op, path, *image);
    } catch (const vips::VError& error) {
      return detail_error(take_vips_error(error));
    }
    if (!product) return std::unexpected(product.error());
    auto out = write_product(output_folder(path), product->name, product->extension,
                             [&](int fd) { return save_by_extension(product->image, product->extension, fd); });
    if (!out) return std::unexpected(out.error());
    last_output = *out;
  }
  // last_output holds a value here: the list is not empty, and each turn of the loop either sets
  // it or returns.
  FileMessage message = paths.size() == 1
                            ? add_message_var(new_file_message("fileOk.saved"), "name", file_name_text(*last_output))
                            : add_count_var(new_file_message("fileOk.imagesDone"), paths.size());
  return FileToolResult{std::move(message), last_output};
}

}  // namespace tarnel::files::codecs
