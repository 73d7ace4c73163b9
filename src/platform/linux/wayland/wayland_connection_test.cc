// The connection's listing and its bound on what a compositor offers,
// against a stand-in compositor that answers the first listing with canned
// events.
#include "platform/linux/wayland/wayland_connection.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/linux/testing/test_child.h"

namespace tarnel::platform::linux_desktop {
namespace {

void put(std::string& b, uint32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

// wl_registry.global on the registry, the client's first new object (2).
std::string global_event(uint32_t name, const std::string& interface, uint32_t version) {
  std::string body;
  put(body, name);
  put(body, uint32_t(interface.size() + 1));
  body += interface;
  body += '\0';
  while (body.size() % 4) body += '\0';
  put(body, version);
  std::string m;
  put(m, 2);
  put(m, uint32_t((8 + body.size()) << 16));
  return m + body;
}

// wl_registry.global_remove of a name.
std::string global_remove_event(uint32_t name) {
  std::string m;
  put(m, 2);
  put(m, (12u << 16) | 1);
  put(m, name);
  return m;
}

// wl_callback.done on the first listing's sync (object 3).
std::string sync_done() {
  std::string m;
  put(m, 3);
  put(m, 12u << 16);
  put(m, 1);
  return m;
}

// Answers every client's first requests with `events`, and holds the
// connection open until the object ends. Its socket's send buffer holds all
// of them (SO_SNDBUFFORCE, root's), so that they are all there to read at
// once, however fast the client reads.
class StandInCompositor {
 public:
  explicit StandInCompositor(std::string events) : events_(std::move(events)) {
    dir_ = fresh_folder("wayland");
    path_ = dir_ + "/wayland-0";
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path_.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
    listen(listener_, 8);
    thread_ = std::thread([this] {
      for (;;) {
        int fd = accept(listener_, nullptr, nullptr);
        if (fd < 0) return;
        {
          std::lock_guard lock(mutex_);
          clients_.push_back(fd);
        }
        int room = int(events_.size() * 2 + (1 << 16));
        setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &room, sizeof(room));
        char request[512];
        if (read(fd, request, sizeof(request)) <= 0) continue;
        for (size_t done = 0; done < events_.size();) {
          ssize_t n = write(fd, events_.data() + done, events_.size() - done);
          if (n <= 0) break;
          done += size_t(n);
        }
        written_ = true;
      }
    });
  }
  ~StandInCompositor() {
    shutdown(listener_, SHUT_RDWR);
    thread_.join();
    close(listener_);
    for (int fd : clients_) close(fd);
    std::filesystem::remove_all(dir_);
  }
  const std::string& path() const { return path_; }
  // Whether the last client's events have all been sent.
  bool written() const { return written_; }

 private:
  std::atomic<bool> written_ = false;
  std::string events_, dir_, path_;
  int listener_ = -1;
  std::mutex mutex_;
  std::vector<int> clients_;
  std::thread thread_;
};

TEST(WaylandConnection, ListsWhatTheCompositorOffersAndDropsOneThatOffersWithoutEnd) {
  StandInCompositor fair(global_event(1, "wl_compositor", 5) + global_event(2, "wl_shm", 1) + sync_done());
  auto c = WaylandConnection::open(fair.path());
  ASSERT_TRUE(c) << c.error();
  ASSERT_EQ((*c)->globals().size(), 2u);
  EXPECT_EQ((*c)->globals()[1].interface, "wl_shm");
  EXPECT_NE((*c)->find("wl_compositor"), nullptr);

  std::string flood;
  for (uint32_t i = 1; i <= WaylandConnection::kMaxGlobals + 1; ++i) flood += global_event(i, "wl_output", 4);
  StandInCompositor endless(flood + sync_done());
  auto dropped = WaylandConnection::open(endless.path());
  ASSERT_FALSE(dropped);
  EXPECT_NE(dropped.error().find("more than 512 globals"), std::string::npos) << dropped.error();

  EXPECT_FALSE(WaylandConnection::open(""));
  EXPECT_FALSE(WaylandConnection::open(fair.path() + "-none"));
}

TEST(WaylandConnection, DropsACompositorThatSendsMoreAtOnceThanItsBound) {
  if (geteuid() != 0) GTEST_SKIP() << "the stand-in's send buffer is made large as root";
  // After the listing, 2 MiB of removals of names it never offered.
  std::string flood;
  for (uint32_t i = 0; flood.size() < 2 * WaylandConnection::kMaxReadBytes; ++i) flood += global_remove_event(1000 + i);
  StandInCompositor flooding(global_event(1, "wl_shm", 1) + sync_done() + flood);
  auto c = WaylandConnection::open(flooding.path());
  ASSERT_TRUE(c) << c.error();
  ASSERT_TRUE(wait_until([&] { return flooding.written(); }));
  EXPECT_FALSE((*c)->dispatch_arrived());
  EXPECT_FALSE((*c)->alive());
  EXPECT_NE((*c)->error().find("more than 1024 KiB at once"), std::string::npos) << (*c)->error();
}

}  // namespace
}  // namespace tarnel::platform::linux_desktop
