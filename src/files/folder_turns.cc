#include "files/folder_turns.h"

#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "common/os_error.h"

namespace tarnel::files {

namespace {

// The folders a move is being made into, by device and inode. Written under
// turns_mutex by take (a folder goes in once nobody holds it) and by a turn's
// end (it goes out, and every waiter looks again).
std::mutex turns_mutex;
std::condition_variable turns_freed;
std::set<std::pair<dev_t, ino_t>> held;

}  // namespace

FileResult<FolderTurn> FolderTurn::take(const std::filesystem::path& folder, const std::function<void()>& waiting) {
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0) return with_file_error(folder, last_os_error());
  Key key{st.st_dev, st.st_ino};
  if (waiting) waiting();
  std::unique_lock lock(turns_mutex);
  turns_freed.wait(lock, [&] { return !held.contains(key); });
  held.insert(key);
  return FolderTurn(key);
}

FolderTurn::~FolderTurn() {
  if (!key_) return;
  {
    std::lock_guard lock(turns_mutex);
    held.erase(*key_);
  }
  turns_freed.notify_all();
}

}  // namespace tarnel::files
