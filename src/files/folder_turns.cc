#include "files/folder_turns.h"

#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

#include "common/os_error.h"

namespace tarnel::files {

namespace {

namespace fs = std::filesystem;

using FolderId = std::pair<dev_t, ino_t>;
// A folder first, then each folder that holds it, up to the root.
using WayUp = std::vector<FolderId>;

struct HeldTurn {
  WayUp way;
  fs::path folder;  // its real path, to name it to a waiter
};

// The turns being held, by number. Written under turns_mutex by take (a
// turn goes in once it meets none held) and by a turn's end (it goes out,
// and every waiter looks again).
std::mutex turns_mutex;
std::condition_variable turns_freed;
std::map<uint64_t, HeldTurn> held;
uint64_t next_turn = 0;

// `real` is a canonical path.
FileResult<WayUp> way_up(const fs::path& real) {
  WayUp way;
  for (fs::path at = real;; at = at.parent_path()) {
    struct stat st {};
    if (::stat(at.c_str(), &st) != 0) return with_file_error(at, last_os_error());
    way.emplace_back(st.st_dev, st.st_ino);
    if (at == at.parent_path()) break;
  }
  return way;
}

// One folder is the other or lies inside it.
bool meet(const WayUp& a, const WayUp& b) {
  return std::find(a.begin(), a.end(), b.front()) != a.end() || std::find(b.begin(), b.end(), a.front()) != b.end();
}

// A held turn that `way` meets; null when none does. Under turns_mutex.
const HeldTurn* met_turn(const WayUp& way) {
  auto it = std::find_if(held.begin(), held.end(), [&](const auto& turn) { return meet(turn.second.way, way); });
  return it == held.end() ? nullptr : &it->second;
}

}  // namespace

FileResult<FolderTurn> FolderTurn::take(const fs::path& folder, std::chrono::milliseconds most_wait,
                                        const std::function<void()>& waiting) {
  std::error_code ec;
  fs::path real = fs::canonical(folder, ec);
  if (ec) return with_file_error(folder, ec);
  auto way = way_up(real);
  if (!way) return std::unexpected(way.error());
  auto deadline = std::chrono::steady_clock::now() + most_wait;
  std::unique_lock lock(turns_mutex);
  if (waiting && met_turn(*way)) {
    lock.unlock();
    waiting();
    lock.lock();
  }
  if (!turns_freed.wait_until(lock, deadline, [&] { return met_turn(*way) == nullptr; })) {
    auto busy = add_message_var(new_file_message("fileErr.folderBusy"), "folder", path_text(met_turn(*way)->folder));
    return std::unexpected(std::move(busy));
  }
  uint64_t id = next_turn++;
  held.emplace(id, HeldTurn{std::move(*way), std::move(real)});
  return FolderTurn(id);
}

FolderTurn::~FolderTurn() {
  if (!id_) return;
  {
    std::lock_guard lock(turns_mutex);
    held.erase(*id_);
  }
  turns_freed.notify_all();
}

}  // namespace tarnel::files
