#include "common/own_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tarnel {

namespace fs = std::filesystem;

namespace {

// Code runs with our rights: a file or folder that another user owns or
// anyone may write is never loaded. Group write is allowed: a build made with
// umask 002 gives it to the user's own group, and whoever could use it could
// replace the executable beside the module as well. A link is refused too, so
// the folder checked is the one the file really sits in.
Status check_owned(const fs::path& path, bool folder) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return fail(std::string(folder ? "folder" : "file") + " not found");
  if (folder ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode))
    return fail(folder ? "not a folder" : "not a regular file");
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return fail("owned by another user");
  if (st.st_mode & S_IWOTH) return fail("writable by others");
  return ok();
}

// The file at `path` and its folder are ours to run or load.
Status check_own_file(const fs::path& path) {
  if (!path.is_absolute()) return fail("not an absolute path");
  if (auto st = check_owned(path.parent_path(), true); !st) return st;
  return check_owned(path, false);
}

}  // namespace

Result<fs::path> beside_executable(std::string_view name) {
  std::error_code error;
  fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail(fmt::format("{}: the executable's folder is unknown", name));
  return exe.parent_path() / name;
}

Result<fs::path> own_program(std::string_view name) {
  auto path = beside_executable(name);
  if (!path) return path;
  if (auto st = check_own_file(*path); !st) return fail(fmt::format("{}: {}", path->string(), st.error()));
  return path;
}

Result<const void*> open_own_module(const fs::path& path, const char* entry) {
  auto refuse = [&](std::string_view why) { return fail(fmt::format("{}: {}", path.string(), why)); };
  if (auto st = check_own_file(path); !st) return refuse(st.error());
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = ::dlerror();
    return refuse(why ? why : "dlopen failed");
  }
  using Entry = const void* (*)();
  auto function = reinterpret_cast<Entry>(::dlsym(handle, entry));
  const void* table = function ? function() : nullptr;
  if (table == nullptr) {
    ::dlclose(handle);
    return refuse(fmt::format("no {} in it", entry));
  }
  return table;
}

}  // namespace tarnel
