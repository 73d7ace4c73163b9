/*
 * Reads the kernel's radio switches from sysfs and changes one by writing an event to the rfkill
 * device. The two halves meet in the index: read_rfkill takes it from the folder name, and
 * write_rfkill puts it into the event. Neither throws for a missing path; reading gives an empty
 * list and writing gives a refusal with text.
 */
#include "platform/linux/status/rfkill.h"

#include "platform/linux/status/kernel_files.h"

#include <fcntl.h>
#include <linux/rfkill.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace tarnel::platform::linux_desktop {

namespace {

}  // namespace

std::vector<RfkillEntry> read_rfkill(const std::filesystem::path& root) {
  std::vector<RfkillEntry> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(root / "sys/class/rfkill", ec)) {
    auto name = entry.path().filename().string();
    if (!name.starts_with("rfkill")) continue;
    RfkillEntry e;
    try {
      // "rfkill3" gives 3; a bare "rfkill" leaves an empty string, which stoul rejects by
      // throwing.
      e.index = uint32_t(std::stoul(name.substr(6)));
    } catch (...) {
      continue;
    }
    e.type = first_line(entry.path() / "type");
    e.soft = first_line(entry.path() / "soft") == "1";
    e.hard = first_line(entry.path() / "hard") == "1";
    out.push_back(std::move(e));
  }
  // Folder order is unspecified. Comparing numbers puts 2 before 10, which comparing names would
  // not.
  std::sort(out.begin(), out.end(), [](const RfkillEntry& a, const RfkillEntry& b) { return a.index < b.index; });
  return out;
}

RfkillWrite write_rfkill(const std::filesystem::path& root, uint32_t index, bool block) {
  auto path = root / "dev/rfkill";
  int fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    // Saved at once, since building the text below may change errno.
    int e = errno;
    return {e == EACCES || e == EPERM ? RfkillRefusal::Denied : RfkillRefusal::Failed,
            std::string("/dev/rfkill: ") + std::strerror(e)};
  }
  rfkill_event event{};
  event.idx = index;
  event.op = RFKILL_OP_CHANGE;
  event.soft = block ? 1 : 0;
  ssize_t n = ::write(fd, &event, RFKILL_EVENT_SIZE_V1);
  // Read before close, which can overwrite errno.
  int e = errno;
  ::close(fd);
  if (n != ssize_t(RFKILL_EVENT_SIZE_V1))
    return {e == EACCES || e == EPERM ? RfkillRefusal::Denied : RfkillRefusal::Failed,
            std::string("/dev/rfkill: ") + (n < 0 ? std::strerror(e) : "short write")};
  return {};
}

}  // namespace tarnel::platform::linux_desktop
