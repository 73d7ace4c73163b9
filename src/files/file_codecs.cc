/*
 * Opens the module with the image and PDF code and keeps the outcome for the life of the process.
 * file_codecs reaches load_file_codecs through open_module. Whether the path or the table fails,
 * unusable wraps the reason in the same sentence.
 */
#include "files/file_codecs.h"

#include <fmt/format.h>

#include "common/own_module.h"

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

std::string unusable(std::string_view why) { return fmt::format("Pustaka gambar dan PDF tidak dapat dimuat ({})", why); }

Result<const FileCodecs*> open_module() {
  auto path = beside_executable(kFileCodecsModule);
  if (!path) return fail(unusable(path.error()));
  return load_file_codecs(*path);
}

}  // namespace

Result<const FileCodecs*> load_file_codecs(const fs::path& path) {
  auto table = open_own_table<FileCodecs>(path, kFileCodecsEntry, kFileCodecsVersion);
  if (!table) return fail(unusable(table.error()));
  return *table;
}

Result<const FileCodecs*> file_codecs() {
  // A function-local static: opened once, by whichever worker asks first.
  static const Result<const FileCodecs*> loaded = open_module();
  return loaded;
}

}  // namespace tarnel::files
