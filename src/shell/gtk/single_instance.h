#pragma once
// One running instance per user: a lock file held with flock for the life of
// the process and a Unix socket beside it, both in the user's runtime folder
// and named after the identifier. A second process finds the lock taken,
// hands its arguments and working folder to the first through the socket,
// and ends. The folder must be the user's own and closed to others (0700),
// and each side checks that the other end of the socket is the same user.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::shell::gtk {

struct LaunchRequest {
  std::vector<std::string> argv;
  std::string cwd;
};

// How long one hand-over may take to arrive, however slowly it comes.
inline constexpr std::chrono::milliseconds kHandOverBudget{2000};
// A launch writes its whole request as soon as it connects: a connection
// with nothing to read after this is no launch.
inline constexpr std::chrono::milliseconds kFirstByteWait{500};
// Connections read at once, of all processes and of one process. Past
// either, the connection waiting longest gives way to the newcomer.
inline constexpr size_t kMostPendingHandOvers = 64;
inline constexpr size_t kMostPendingPerProcess = 4;

std::string encode_launch(const LaunchRequest& request);
std::optional<LaunchRequest> decode_launch(std::string_view text);

class SingleInstance {
 public:
  // Primary: holds the lock and listens. Secondary: another process holds it.
  static Result<SingleInstance> acquire(const std::filesystem::path& folder, const std::string& identifier);
  SingleInstance(SingleInstance&&) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  ~SingleInstance();

  bool primary() const { return listen_fd_ >= 0; }
  // Secondary: hands the request to the primary, retrying for up to
  // `timeout_ms` while it is still starting. An error when it cannot be
  // reached or the listener is another user.
  Status hand_over(const LaunchRequest& request, int timeout_ms = 1500) const;
  // Primary: the listening socket, ready to accept.
  int listen_fd() const { return listen_fd_; }
  // Primary: takes one waiting connection of this user without waiting (the
  // socket, or -1). Its request is read with read_launch, off the main thread.
  int accept_peer() const;
  // accept_peer and read_launch in one, for a caller that may wait.
  std::optional<LaunchRequest> accept_one(std::chrono::milliseconds budget = kHandOverBudget) const;

  const std::filesystem::path& socket_path() const { return socket_; }

 private:
  SingleInstance(int lock_fd, int listen_fd, std::filesystem::path socket)
      : lock_fd_(lock_fd), listen_fd_(listen_fd), socket_(std::move(socket)) {}
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  std::filesystem::path socket_;
};

// The primary's side of the hand-overs, on a thread of its own: accepts
// each connection of this user and reads every pending request at once,
// each within kFirstByteWait for its first byte and kHandOverBudget for the
// whole. Senders that trickle or stall cannot keep a real launch out: they
// are dropped at their deadlines, and when kMostPendingHandOvers (or
// kMostPendingPerProcess of one process) wait already, the one waiting
// longest is dropped for the newcomer. Each whole request goes to `deliver`
// on that thread.
class HandOverListener {
 public:
  // `listen_fd` stays the caller's and must outlive the listener.
  static Result<std::unique_ptr<HandOverListener>> start(int listen_fd,
                                                         std::function<void(LaunchRequest)> deliver);
  HandOverListener(const HandOverListener&) = delete;
  HandOverListener& operator=(const HandOverListener&) = delete;
  // Stops the thread and closes what is still pending.
  ~HandOverListener();

 private:
  HandOverListener(int listen_fd, int wake_fd, std::function<void(LaunchRequest)> deliver);
  void run();
  int listen_fd_;
  int wake_fd_;
  std::function<void(LaunchRequest)> deliver_;
  std::thread thread_;
};

// Reads one request from an accepted connection within `budget` and closes
// it. None when it was too slow, too long or not usable.
std::optional<LaunchRequest> read_launch(int fd, std::chrono::milliseconds budget = kHandOverBudget);

// The folder for the guard: $XDG_RUNTIME_DIR, else a private folder in /tmp.
std::filesystem::path runtime_folder();

}  // namespace tarnel::shell::gtk
