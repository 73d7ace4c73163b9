#include "platform/linux/proc_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "common/os_error.h"
#include "common/utf16.h"

namespace tarnel::platform::linux_desktop {

namespace {

// Names are UTF-8 from the file system; Process32W gives at most 260 units.
ProcessEntry make_entry(uint32_t pid, const std::string& name) {
  std::u16string wide = utf8_to_utf16(name);
  if (wide.size() > 260) wide.resize(260);
  return ProcessEntry{pid, std::move(wide)};
}

std::optional<uint32_t> pid_of(const char* name) {
  uint32_t pid = 0;
  const char* end = name + std::strlen(name);
  auto [p, ec] = std::from_chars(name, end, pid);
  if (ec != std::errc() || p != end || pid == 0) return std::nullopt;
  return pid;
}

// The first `most` bytes of a file of the process table, in one read (the
// kernel makes them whole); none when it cannot be read or is empty.
std::optional<std::string> first_bytes(const std::string& path, size_t most) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string buf(most, '\0');
  ssize_t got = ::read(fd, buf.data(), most);
  ::close(fd);
  if (got <= 0) return std::nullopt;
  buf.resize(size_t(got));
  return buf;
}

}  // namespace

std::optional<std::string> ProcProcesses::process_name(uint32_t pid) const {
  std::string dir = proc_ + "/" + std::to_string(pid);
  char target[4096];
  ssize_t n = ::readlink((dir + "/exe").c_str(), target, sizeof target - 1);
  if (n > 0) {
    std::string path(target, size_t(n));
    // A program whose file was replaced or removed while it runs.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
    auto slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!name.empty()) return name;
  }
  auto read = first_bytes(dir + "/comm", 64);
  if (!read) return std::nullopt;
  std::string comm = std::move(*read);
  if (comm.ends_with('\n')) comm.pop_back();
  return comm;
}

std::optional<uint32_t> ProcProcesses::parent_of(uint32_t pid) const {
  auto read = first_bytes(proc_ + "/" + std::to_string(pid) + "/stat", 1024);
  if (!read) return std::nullopt;
  // "pid (comm) state ppid …": the name may hold spaces and parentheses, so
  // the fields count from its last ')'.
  std::string_view line(*read);
  size_t close = line.rfind(')');
  if (close == std::string_view::npos || close + 4 >= line.size()) return std::nullopt;
  std::string_view rest = line.substr(close + 4);  // ") S " then ppid
  uint32_t ppid = 0;
  auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), ppid);
  if (ec != std::errc()) return std::nullopt;
  return ppid;
}

bool ProcProcesses::descends_from(uint32_t pid, uint32_t ancestor) const {
  for (int i = 0; i < kMaxGenerations && pid != 0; ++i) {
    if (pid == ancestor) return true;
    auto parent = parent_of(pid);
    if (!parent || *parent == pid) return false;
    pid = *parent;
  }
  return false;
}

Result<std::optional<ProcessEntry>> ProcProcesses::entry(uint32_t pid) {
  auto name = process_name(pid);
  if (!name) return std::optional<ProcessEntry>{};
  return std::optional<ProcessEntry>{make_entry(pid, *name)};
}

Result<std::vector<ProcessEntry>> ProcProcesses::snapshot() {
  DIR* dir = ::opendir(proc_.c_str());
  if (!dir) return fail(proc_ + ": " + os_error_text(errno));
  std::vector<ProcessEntry> out;
  while (dirent* d = ::readdir(dir)) {
    auto pid = pid_of(d->d_name);
    if (!pid) continue;
    // A process that ended between the listing and the read is left out.
    if (auto name = process_name(*pid)) out.push_back(make_entry(*pid, *name));
  }
  ::closedir(dir);
  return out;
}

}  // namespace tarnel::platform::linux_desktop
