#pragma once
// Test helpers: Wayland compositors of the test's own, headless, each with
// one 1280 x 720 output and no XWayland, ended with the object and with the
// test should it die (common/test_process.h). Waits are for conditions: the
// compositor's socket answering.
//
// TestSway: sway with the pixman renderer. sway refuses to run as root, so it
// runs as an unprivileged user made for the tests (kTestUser), in a runtime
// folder of its own (0700, that user's); the test, as root, reaches its
// sockets by path. Programs started in it (swaymsg exec) run as that user.
//
// TestMutter: GNOME's mutter, as the test's own user, on a private session
// bus of its own (it will not start without one).
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/test_process.h"
#include "platform/linux/testing/test_child.h"

namespace tarnel::platform::linux_desktop::testing {

inline constexpr const char* kTestUser = "tarnel-test";

class TestSway {
 public:
  TestSway() {
    if (geteuid() != 0) {
      why_ = "sway runs as the tests' own user, which only root can start it as";
      return;
    }
    // Another test may make the user at the same moment: it is looked up again.
    if (!getpwnam(kTestUser)) output_of(std::string("useradd -r -M -s /usr/sbin/nologin ") + kTestUser);
    const passwd* user = getpwnam(kTestUser);
    if (!user) {
      why_ = std::string("cannot make the user ") + kTestUser;
      return;
    }
    dir_ = fresh_folder("sway");
    if (dir_.empty() || chown(dir_.c_str(), user->pw_uid, user->pw_gid) != 0 || chmod(dir_.c_str(), 0700) != 0) {
      why_ = "cannot make the runtime folder";
      return;
    }
    std::ofstream(dir_ + "/config") << "xwayland disable\n"
                                       "output * resolution 1280x720\n"
                                       "default_border none\n"
                                       "focus_follows_mouse no\n";
    sway_ = Child({"setpriv", "--reuid=" + std::string(kTestUser), "--regid=" + std::string(kTestUser),
                   "--init-groups", "--pdeathsig", "KILL", "sway", "-c", dir_ + "/config"},
                  {{"XDG_RUNTIME_DIR", dir_},
                   {"HOME", dir_},
                   {"LC_ALL", "C.UTF-8"},
                   {"WLR_BACKENDS", "headless"},
                   {"WLR_RENDERER", "pixman"},
                   {"WLR_LIBINPUT_NO_DEVICES", "1"},
                   {"WLR_HEADLESS_OUTPUTS", "1"},
                   {"WAYLAND_DISPLAY", ""},
                   {"DISPLAY", ""}});
    bool up = wait_until([this] {
      if (!sway_.running()) return true;
      std::error_code ec;
      for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
        std::string name = e.path().filename();
        if (name.starts_with("wayland-") && !name.ends_with(".lock") && socket_answers(e.path())) display_ = e.path();
        if (name.starts_with("sway-ipc.") && socket_answers(e.path())) ipc_ = e.path();
      }
      return !display_.empty() && !ipc_.empty();
    });
    if (!up || !sway_.running()) {
      why_ = "sway did not start";
      display_.clear();
    }
  }
  ~TestSway() {
    sway_.end();
    if (!dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(dir_, ec);
    }
  }
  TestSway(const TestSway&) = delete;
  TestSway& operator=(const TestSway&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& why() const { return why_; }
  // The compositor's runtime folder, where files its programs read may go.
  const std::string& folder() const { return dir_; }
  // The compositor's socket, by its absolute path.
  const std::string& display() const { return display_; }

  // swaymsg with `args` (each passed as one word); its output.
  std::string swaymsg(const std::vector<std::string>& args) const {
    std::string command = "swaymsg -s '" + ipc_ + "'";
    for (const auto& a : args) command += " '" + a + "'";
    return output_of(command);
  }
  // Starts `command` inside the compositor, as its user.
  void exec(const std::string& command) const { swaymsg({"exec", command}); }
  // Signals the compositor (SIGSTOP: it stops answering), and whether it has stopped.
  void signal(int sig) { sway_.signal(sig); }
  pid_t pid() const { return sway_.pid(); }
  bool stopped() const { return sway_.stopped(); }

 private:
  std::string dir_, display_, ipc_, why_;
  Child sway_;
};

class TestMutter {
 public:
  TestMutter() {
    dir_ = fresh_folder("mutter");
    mutter_ = Child({"dbus-run-session", "--", "mutter", "--wayland", "--headless", "--no-x11", "--virtual-monitor",
                     "1280x720"},
                    {{"XDG_RUNTIME_DIR", dir_}, {"HOME", dir_}, {"WAYLAND_DISPLAY", ""}, {"DISPLAY", ""}});
    std::string socket = dir_ + "/wayland-0";
    if (wait_until([&] { return !mutter_.running() || socket_answers(socket); }) && mutter_.running())
      display_ = socket;
    else
      why_ = "mutter did not start";
  }
  ~TestMutter() {
    mutter_.end();
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  TestMutter(const TestMutter&) = delete;
  TestMutter& operator=(const TestMutter&) = delete;

  bool ok() const { return !display_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& display() const { return display_; }

 private:
  std::string dir_, display_, why_;
  Child mutter_;
};

}  // namespace tarnel::platform::linux_desktop::testing
