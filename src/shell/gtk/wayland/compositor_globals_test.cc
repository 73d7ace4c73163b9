#include "shell/gtk/wayland/compositor_globals.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-server.h>

#include <filesystem>
#include <thread>

#include "common/test_files.h"

namespace tarnel::shell::gtk::wayland {
namespace {

// Only the name matters to a client reading the registry.
const wl_interface kLayerShell{"zwlr_layer_shell_v1", 4, 0, nullptr, 0, nullptr};
const wl_interface kOther{"wl_other_thing", 1, 0, nullptr, 0, nullptr};

// A compositor of our own on a socket in a temporary folder, running its
// loop on a thread, announcing the globals it is given.
class FakeCompositor {
 public:
  FakeCompositor(const std::filesystem::path& socket, std::initializer_list<const wl_interface*> globals)
      : display_(wl_display_create()) {
    for (const auto* g : globals) wl_global_create(display_, g, g->version, nullptr, nullptr);
    EXPECT_EQ(wl_display_add_socket_fd(display_, listen_on(socket)), 0);
    loop_ = std::thread([this] { wl_display_run(display_); });
  }
  ~FakeCompositor() {
    wl_display_terminate(display_);
    loop_.join();
    wl_display_destroy(display_);
  }

  static int listen_on(const std::filesystem::path& path) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    EXPECT_EQ(listen(fd, 4), 0);
    return fd;
  }

 private:
  wl_display* display_;
  std::thread loop_;
};

TEST(CompositorGlobals, TellsWhatIsOfferedAndWhenNobodyAnswers) {
  tarnel::testing::TempDir dir;
  auto offering = dir.path() / "offering";
  auto plain = dir.path() / "plain";
  auto silent = dir.path() / "silent";
  FakeCompositor with(offering, {&kOther, &kLayerShell});
  FakeCompositor without(plain, {&kOther});
  // Accepts the connection and never reads it.
  int mute = FakeCompositor::listen_on(silent);

  EXPECT_EQ(compositor_offers(offering, "zwlr_layer_shell_v1"), std::optional<bool>(true));
  EXPECT_EQ(compositor_offers(plain, "zwlr_layer_shell_v1"), std::optional<bool>(false));
  EXPECT_EQ(compositor_offers(silent, "zwlr_layer_shell_v1", std::chrono::milliseconds(200)), std::nullopt);
  EXPECT_EQ(compositor_offers(dir.path() / "nobody", "zwlr_layer_shell_v1"), std::nullopt);
  close(mute);
}

}  // namespace
}  // namespace tarnel::shell::gtk::wayland
