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
  auto opened = open_own_module(path, kFileCodecsEntry);
  if (!opened) return fail(unusable(opened.error()));
  const auto* table = static_cast<const FileCodecs*>(*opened);
  // A module of another build is left loaded but unused: it may have run
  // its own set-up already.
  if (table->version != kFileCodecsVersion || table->size != sizeof(FileCodecs))
    return fail(unusable(path.string() + ": built for another version"));
  return table;
}

Result<const FileCodecs*> file_codecs() {
  // A function-local static: opened once, by whichever worker asks first.
  static const Result<const FileCodecs*> loaded = open_module();
  return loaded;
}

}  // namespace tarnel::files
