/*
 * Lets one process per user and identifier run and passes later launches to it. An flock decides
 * who is first, and only its holder clears the old socket file and binds a new one. A later
 * process connects, writes its launch as one line of JSON and closes; that close ends the request.
 * The holder takes requests one at a time with accept_one, or through HandOverListener, whose
 * thread polls the listening socket, a wake descriptor and the connections still being read. That
 * thread alone touches the pending connections, so they need no lock.
 */
#include "shell/gtk/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <thread>

#include <nlohmann/json.hpp>

#include "common/line_reader.h"
#include "common/os_error.h"

namespace tarnel::shell::gtk {

namespace {

// 1048576 bytes. read_more tests this after appending, so a text may pass it by up to one
// 16384-byte buffer before it is dropped.
constexpr size_t kMaxRequest = 1 << 20;

// The user at the other end of a connected socket.
bool peer_is_this_user(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == getuid();
}

// False when the path and its ending null do not fit: with Linux's 108-byte sun_path, 107 bytes
// pass and 108 are refused, rather than cut to another name.
bool make_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const auto& text = path.native();
  if (text.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, text.c_str(), text.size() + 1);
  return true;
}

}  // namespace

std::string encode_launch(const LaunchRequest& request) {
  nlohmann::json j{{"argv", request.argv}, {"cwd", request.cwd}};
  // Arguments may hold bytes that are not UTF-8; they are replaced, where the default handler
  // would throw. With indent -1 and newlines escaped inside strings, the text never holds a raw
  // newline for read_more to cut at.
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<LaunchRequest> decode_launch(std::string_view text) {
  // Bad JSON gives a discarded value, not an exception. Fields of the wrong type are passed over:
  // {"argv":["a",1]} yields argv {"a"} and an empty cwd.
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  LaunchRequest request;
  auto argv = j.find("argv");
  if (argv != j.end() && argv->is_array())
    for (const auto& a : *argv)
      if (a.is_string()) request.argv.push_back(a.get<std::string>());
  auto cwd = j.find("cwd");
  if (cwd != j.end() && cwd->is_string()) request.cwd = cwd->get<std::string>();
  return request;
}

std::filesystem::path runtime_folder() {
  if (const char* dir = std::getenv("XDG_RUNTIME_DIR"); dir && *dir) return dir;
  return std::filesystem::path("/tmp") / ("runtime-" + std::to_string(getuid()));
}

Result<SingleInstance> SingleInstance::acquire(const std::filesystem::path& folder, const std::string& identifier) {
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return fail(os_error_text(errno));
  struct stat st {};
  // lstat, not stat: a symbolic link is judged as itself and fails the folder test below. mkdir
  // accepted an existing name of any kind, so this is where it is checked.
  if (lstat(folder.c_str(), &st) != 0) return fail(os_error_text(errno));
  // Only a folder of our own that nobody else may change: another user could
  // put their socket in its place and receive the next launch.
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid())
    return fail(folder.string() + " is not a folder of this user");
  // Any group or other bit refuses the folder: 0750 leaves 050.
  if ((st.st_mode & 077) != 0) return fail(folder.string() + " is open to other users (mode must be 0700)");

  auto lock_path = folder / (identifier + ".lock");
  auto socket_path = folder / (identifier + ".sock");
  // Close-on-exec matters for the lock: a program started from here would otherwise inherit the
  // descriptor and keep the lock after this process ends.
  int lock_fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd < 0) return fail(os_error_text(errno));
  if (flock(lock_fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, since close may change errno.
    int err = errno;
    close(lock_fd);
    // A lock held elsewhere is no error: both descriptors are -1, which makes primary() false, and
    // the path is kept for hand_over.
    if (err == EWOULDBLOCK) return SingleInstance(-1, -1, socket_path);
    return fail(os_error_text(err));
  }

  sockaddr_un addr;
  if (!make_address(socket_path, addr)) {
    close(lock_fd);
    return fail("socket path too long: " + socket_path.string());
  }
  unlink(socket_path.c_str());  // left by a process that ended: we hold the lock now
  // Non-blocking, so that accept_peer and the listener's accept loop return at once when no
  // connection waits.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    int err = errno;
    close(lock_fd);
    return fail(os_error_text(err));
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(socket_path.c_str(), 0600) != 0 ||
      listen(fd, int(kMostPendingHandOvers)) != 0) {
    int err = errno;
    close(fd);
    close(lock_fd);
    return fail(os_error_text(err));
  }
  return SingleInstance(lock_fd, fd, socket_path);
}

// The source is left with -1 in both descriptors, so its destructor neither closes them nor
// unlinks the socket now in use.
SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : lock_fd_(std::exchange(other.lock_fd_, -1)),
      listen_fd_(std::exchange(other.listen_fd_, -1)),
      socket_(std::move(other.socket_)) {}

SingleInstance::~SingleInstance() {
  // The socket file goes while the lock is still held. Released earlier, the lock could pass to a
  // new primary whose fresh socket this unlink would then remove.
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_.c_str());
  }
  if (lock_fd_ >= 0) close(lock_fd_);
}

Status SingleInstance::hand_over(const LaunchRequest& request, int timeout_ms) const {
  sockaddr_un addr;
  if (!make_address(socket_, addr)) return fail("socket path too long: " + socket_.string());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  std::string message = encode_launch(request);
  for (;;) {
    // Each try takes a new socket. The deadline is looked at only after a failed connect, so even
    // a timeout of 0 gives one try.
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(os_error_text(errno));
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      if (!peer_is_this_user(fd)) {
        close(fd);
        return fail(socket_.string() + " is served by another user");
      }
      size_t sent = 0;
      // send may take only part of the message. MSG_NOSIGNAL turns a vanished reader into an error
      // instead of a SIGPIPE that ends the process.
      while (sent < message.size()) {
        ssize_t n = send(fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          int err = errno;
          close(fd);
          return fail(os_error_text(err));
        }
        sent += size_t(n);
      }
      close(fd);
      return ok();
    }
    int err = errno;
    close(fd);
    // The first instance may hold the lock and not listen yet.
    if ((err != ENOENT && err != ECONNREFUSED && err != EAGAIN) || std::chrono::steady_clock::now() >= deadline)
      return fail(os_error_text(err));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

int SingleInstance::accept_peer() const {
  if (listen_fd_ < 0) return -1;
  int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (fd < 0) return -1;
  if (!peer_is_this_user(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

std::optional<LaunchRequest> SingleInstance::accept_one(std::chrono::milliseconds budget) const {
  int fd = accept_peer();
  // From here read_launch owns the descriptor and closes it.
  if (fd < 0) return std::nullopt;
  return read_launch(fd, budget);
}

namespace {

// One connection being read by the listener.
struct PendingHandOver {
  int fd;
  pid_t pid;
  Clock::time_point since;
  std::string text;
  bool any = false;  // a byte has come

  // Both limits count from the accept: silent, a connection ends at 500 ms; once a byte has come,
  // at 2000 ms, and later bytes do not extend it.
  Clock::time_point deadline() const { return since + (any ? kHandOverBudget : kFirstByteWait); }
};

pid_t peer_pid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // 0 when the process is unknown; such connections then share one per-process allowance.
  return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 ? cred.pid : 0;
}

// What reading a connection came to.
enum class Reading { More, Whole, Dropped };

// Reads what has come; the request is one line, or the text up to the end.
Reading read_more(PendingHandOver& p) {
  char buf[16384];
  for (;;) {
    ssize_t n = ::recv(p.fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? Reading::More : Reading::Dropped;
    // The sender closed: what came is the request, unless nothing did.
    if (n == 0) return p.any ? Reading::Whole : Reading::Dropped;
    p.any = true;
    p.text.append(buf, size_t(n));
    if (auto newline = p.text.find('\n'); newline != std::string::npos) {
      p.text.resize(newline);
      return Reading::Whole;
    }
    if (p.text.size() > kMaxRequest) return Reading::Dropped;
  }
}

}  // namespace

Result<std::unique_ptr<HandOverListener>> HandOverListener::start(int listen_fd,
                                                                  std::function<void(LaunchRequest)> deliver) {
  int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) return fail(os_error_text(errno));
  // On the heap, so the pointer the thread captures stays valid when the owner moves. If the
  // thread cannot start, the destructor still closes the wake descriptor.
  std::unique_ptr<HandOverListener> listener(new HandOverListener(listen_fd, wake, std::move(deliver)));
  try {
    listener->thread_ = std::thread([l = listener.get()] { l->run(); });
  } catch (const std::system_error& e) {
    return fail(e.what());
  }
  return listener;
}

HandOverListener::HandOverListener(int listen_fd, int wake_fd, std::function<void(LaunchRequest)> deliver)
    : listen_fd_(listen_fd), wake_fd_(wake_fd), deliver_(std::move(deliver)) {}

HandOverListener::~HandOverListener() {
  // Makes the eventfd readable, which ends a poll without a timeout. The join then waits for a
  // running deliver_ call to return.
  uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::close(wake_fd_);
}

void HandOverListener::run() {
  // Oldest first: the front is the first to give way.
  std::deque<PendingHandOver> pending;
  auto drop = [&](std::deque<PendingHandOver>::iterator at) {
    ::close(at->fd);
    return pending.erase(at);
  };
  std::vector<pollfd> fds;
  for (;;) {
    // Slots 0 and 1 are fixed; pending[i] has slot i + 2.
    fds.assign({{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}});
    auto now = Clock::now();
    // -1 waits without limit when nothing is pending; otherwise the nearest deadline sets the
    // wait.
    int wait_ms = -1;
    for (const auto& p : pending) {
      fds.push_back({p.fd, POLLIN, 0});
      // Rounded up: 0.4 ms left becomes 1, where 0 would make poll spin until the deadline.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(p.deadline() - now).count();
      wait_ms = wait_ms < 0 ? int(std::max<long long>(left, 0)) : std::min(wait_ms, int(std::max<long long>(left, 0)));
    }
    int n = ::poll(fds.data(), nfds_t(fds.size()), wait_ms);
    if (n < 0 && errno != EINTR) break;
    if (fds[0].revents != 0) break;

    // Reads what came on one connection: a whole request is delivered, a
    // broken or late one dropped; the next connection to look at.
    auto serve = [&](std::deque<PendingHandOver>::iterator it, bool readable, Clock::time_point at) {
      // Any event counts as readable, a hang-up too, so a closed connection is read to its end.
      // One without an event is only checked against its deadline.
      Reading r = readable ? read_more(*it) : Reading::More;
      if (r == Reading::Whole) {
        auto request = decode_launch(it->text);
        // Closed and erased before deliver_ runs, so a slow receiver does not hold the sender's
        // connection.
        it = drop(it);
        if (request) deliver_(std::move(*request));
        return it;
      }
      if (r == Reading::Dropped || at >= it->deadline()) return drop(it);
      return std::next(it);
    };
    // Read before accepting: the newcomers' slots come from those still
    // pending after this round.
    now = Clock::now();
    size_t index = 2;
    // The index moves on for dropped entries too, which keeps it in step with slots laid out
    // before any erasure.
    for (auto it = pending.begin(); it != pending.end(); ++index) it = serve(it, fds[index].revents != 0, now);

    if (fds[1].revents == 0) continue;
    // As many as wait, bounded per round so the pending ones are read too.
    for (size_t taken = 0; taken < kMostPendingHandOvers; ++taken) {
      int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) break;
      if (!peer_is_this_user(fd)) {
        ::close(fd);
        continue;
      }
      pid_t pid = peer_pid(fd);
      size_t of_peer = 0;
      auto oldest_of_peer = pending.end();
      // Entries stand in order of arrival, so the first match is the oldest of that process.
      for (auto it = pending.begin(); it != pending.end(); ++it)
        if (it->pid == pid && of_peer++ == 0) oldest_of_peer = it;
      // With four of one process pending, its fifth pushes out its own oldest, not another's. One
      // drop makes room, hence the else.
      if (of_peer >= kMostPendingPerProcess) drop(oldest_of_peer);
      else if (pending.size() >= kMostPendingHandOvers) drop(pending.begin());
      // A launch has usually written its whole request by now.
      auto since = Clock::now();
      pending.push_back({fd, pid, since, {}});
      // A request already complete is delivered here and frees its slot before the next accept.
      serve(std::prev(pending.end()), true, since);
    }
  }
  for (auto& p : pending) ::close(p.fd);
}

std::optional<LaunchRequest> read_launch(int fd, std::chrono::milliseconds budget) {
  // The request is the whole stream: one line, or text up to the end.
  LineReader reader(fd, kMaxRequest);
  LineRead read = reader.next(Clock::now() + budget);
  // Closed whatever the outcome, so the caller must not use the descriptor again.
  close(fd);
  if (read.end != LineRead::End::Line) return std::nullopt;
  return decode_launch(read.line);
}

}  // namespace tarnel::shell::gtk
