#include "files/file_codecs.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tarnel::files {

namespace fs = std::filesystem;

namespace {

std::string unusable(const fs::path& path, std::string_view why) {
  return fmt::format("Pustaka gambar dan PDF tidak dapat dimuat ({}: {})", path.string(), why);
}

// Code runs with our rights: a file or folder that someone else could
// replace is never loaded. A link is refused too, so the folder checked is
// the one the file really sits in.
Status check_owned(const fs::path& path, bool folder) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(std::string(folder ? "folder" : "file") + " not found");
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
    return fail(folder ? "not a folder" : "not a regular file");
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return fail("owned by another user");
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return fail("writable by others");
  return ok();
}

Result<const FileCodecs*> open_module() {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail(unusable(kFileCodecsModule, "the executable's folder is unknown"));
  return load_file_codecs(exe.parent_path() / kFileCodecsModule);
}

}  // namespace

Result<const FileCodecs*> load_file_codecs(const fs::path& path) {
  if (!path.is_absolute()) return fail(unusable(path, "not an absolute path"));
  if (auto st = check_owned(path.parent_path(), true); !st) return fail(unusable(path, st.error()));
  if (auto st = check_owned(path, false); !st) return fail(unusable(path, st.error()));
  // Kept open for the life of the process: the table points into it.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return fail(unusable(path, why ? why : "dlopen failed"));
  }
  using Entry = const FileCodecs* (*)();
  auto entry = reinterpret_cast<Entry>(::dlsym(handle, kFileCodecsEntry));
  const FileCodecs* table = entry ? entry() : nullptr;
  if (table == nullptr || table->version != kFileCodecsVersion || table->size != sizeof(FileCodecs)) {
    ::dlclose(handle);
    return fail(unusable(path, "built for another version"));
  }
  return table;
}

Result<const FileCodecs*> file_codecs() {
  // A function-local static: opened once, by whichever worker asks first.
  static const Result<const FileCodecs*> loaded = open_module();
  return loaded;
}

}  // namespace tarnel::files
