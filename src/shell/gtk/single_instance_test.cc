#include "shell/gtk/single_instance.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "common/test_files.h"

namespace tarnel::shell::gtk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A runtime folder as XDG wants it: the user's own, closed to others, and
// fresh for each test (two runs of the suite at once must not share one).
using PrivateFolder = tarnel::testing::TempDir;

int connect_to(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(SingleInstance, SecondGuardHandsItsLaunchToTheFirst) {
  PrivateFolder folder;
  fs::path dir = folder.path();
  auto first = SingleInstance::acquire(dir, "dev.example.app");
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(first->primary());

  // flock locks belong to the open file: a second open in this process
  // conflicts like another process would.
  auto second = SingleInstance::acquire(dir, "dev.example.app");
  ASSERT_TRUE(second) << second.error();
  EXPECT_FALSE(second->primary());
  ASSERT_TRUE(second->hand_over({{"tarnel", "--x", "\xff"}, "/home/u"}));

  pollfd p{first->listen_fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  auto got = first->accept_one();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->argv.size(), 3u);
  EXPECT_EQ(got->argv[1], "--x");
  EXPECT_EQ(got->cwd, "/home/u");
}

TEST(SingleInstance, LockIsReleasedWithTheGuard) {
  PrivateFolder folder;
  fs::path dir = folder.path() / "runtime";  // made by the first acquire
  {
    auto first = SingleInstance::acquire(dir, "id");
    ASSERT_TRUE(first && first->primary());
  }
  auto again = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->primary());
}

TEST(SingleInstance, HandOverFailsWithoutAListener) {
  PrivateFolder folder;
  fs::path dir = folder.path();
  auto first = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(first);
  // A secondary whose primary vanished: the socket is gone.
  auto second = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(second && !second->primary());
  fs::remove(first->socket_path());
  EXPECT_FALSE(second->hand_over({{"x"}, "/"}, 100));
}

// Another user who may change the folder could replace the socket and
// receive the next launch's arguments and folder.
TEST(SingleInstance, FolderOpenToOthersIsRefused) {
  PrivateFolder folder;
  fs::path dir = folder.path();
  fs::permissions(dir, fs::perms::all, fs::perm_options::replace);
  auto open = SingleInstance::acquire(dir, "id");
  ASSERT_FALSE(open);
  EXPECT_NE(open.error().find("open to other users"), std::string::npos) << open.error();
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace);
  EXPECT_TRUE(SingleInstance::acquire(dir, "id"));
}

// One byte now and then used to keep the read (and the interface) going for
// as long as the sender liked: the whole request now has one deadline.
TEST(SingleInstance, SlowSenderIsDroppedAtTheDeadline) {
  PrivateFolder folder;
  fs::path dir = folder.path();
  auto first = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(first && first->primary());
  int fd = connect_to(first->socket_path());
  ASSERT_GE(fd, 0);
  std::thread sender([fd, text = encode_launch({{"tarnel"}, "/"})] {
    for (char c : text) {
      if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
      std::this_thread::sleep_for(60ms);
    }
    close(fd);
  });
  pollfd p{first->listen_fd(), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  EXPECT_FALSE(first->accept_one(300ms));
  sender.join();
}

// Thirty senders that trickle their bytes, each connecting again when
// dropped, used to fill the few hand-over slots so that a real second
// launch was closed unread. Each launch here must still be delivered, and no
// trickled request ever is.
TEST(SingleInstance, RealLaunchesGetThroughThirtySlowSenders) {
  PrivateFolder folder;
  fs::path dir = folder.path();
  auto first = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(first && first->primary());
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<LaunchRequest> delivered;
  auto listener = HandOverListener::start(first->listen_fd(), [&](LaunchRequest r) {
    std::lock_guard lock(mutex);
    delivered.push_back(std::move(r));
    arrived.notify_all();
  });
  ASSERT_TRUE(listener) << listener.error();

  // Thirty processes, each telling the pipe of every connection it makes.
  int connects[2];
  ASSERT_EQ(pipe(connects), 0);
  std::vector<pid_t> senders;
  // The senders end with the test however it ends: a failed assertion
  // returns early, and a sender left behind would spin on a socket that
  // has gone.
  struct Reaper {
    std::vector<pid_t>& pids;
    void reap() {
      for (pid_t child : pids) kill(child, SIGKILL);
      for (pid_t child : pids) waitpid(child, nullptr, 0);
      pids.clear();
    }
    ~Reaper() { reap(); }
  } reaper{senders};
  std::string text = encode_launch({{"slow"}, "/"});
  pid_t parent = getpid();
  for (int i = 0; i < 30; ++i) {
    pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (getppid() != parent) _exit(0);
      for (;;) {
        int fd = connect_to(first->socket_path());
        if (fd < 0) continue;
        (void)!write(connects[1], "c", 1);
        for (char c : text) {
          if (send(fd, &c, 1, MSG_NOSIGNAL) != 1) break;
          usleep(100'000);
        }
        close(fd);
      }
    }
    ASSERT_GT(child, 0);
    senders.push_back(child);
  }
  // Every sender has been dropped once and is back.
  for (int seen = 0; seen < 60;) {
    char buf[64];
    ssize_t n = read(connects[0], buf, sizeof buf);
    if (n > 0) seen += int(n);
  }

  auto second = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(second && !second->primary());
  constexpr int kLaunches = 5;
  for (int i = 0; i < kLaunches; ++i) {
    ASSERT_TRUE(second->hand_over({{"tarnel", std::to_string(i)}, "/home/u"}));
    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, 60s, [&] { return delivered.size() == size_t(i + 1); })) << "launch " << i;
    EXPECT_EQ(delivered.back().argv, (std::vector<std::string>{"tarnel", std::to_string(i)}));
  }
  reaper.reap();
  close(connects[0]);
  close(connects[1]);
  listener->reset();
  EXPECT_EQ(delivered.size(), size_t(kLaunches));
}

// The secondary checks the listener as the listener checks it: a socket of
// another user in the folder gets no launch. Needs root to be another user.
TEST(SingleInstance, HandOverRefusesAListenerOfAnotherUser) {
  if (getuid() != 0) GTEST_SKIP() << "needs root to listen as another user";
  PrivateFolder folder;
  fs::path dir = folder.path();
  PrivateFolder open_folder;
  fs::path open_dir = open_folder.path();
  fs::permissions(open_dir, fs::perms::all, fs::perm_options::replace);
  auto first = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(first && first->primary());
  auto second = SingleInstance::acquire(dir, "id");
  ASSERT_TRUE(second && !second->primary());

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    // Dies with the test, also one that crashes (set after the change of
    // user, which clears it).
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, (open_dir / "s").c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) _exit(1);
    (void)!write(ready[1], "r", 1);
    pause();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  // The stranger's socket takes the primary's place.
  fs::rename(open_dir / "s", first->socket_path());
  auto handed = second->hand_over({{"tarnel", "--secret"}, "/home/u"}, 100);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  close(ready[0]);
  close(ready[1]);
  ASSERT_FALSE(handed);
  EXPECT_NE(handed.error().find("another user"), std::string::npos) << handed.error();
}

}  // namespace
}  // namespace tarnel::shell::gtk
