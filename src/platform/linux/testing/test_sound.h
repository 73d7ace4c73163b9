#pragma once
// Real sound for the tests of one process: a PulseAudio daemon of its own
// (user mode, a null sink as the only and default output, its socket and
// state in a fresh folder), ended with its fixture.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "common/test_environment.h"
#include "platform/linux/testing/test_child.h"

namespace tarnel::platform::linux_desktop {

// PulseAudio in user mode with one null sink "tarnel_test" as the default
// output. Sets PULSE_SERVER for this process and its children while it runs.
class PulseDaemon {
 public:
  PulseDaemon() : dir_(fresh_folder("pulse")) {
    socket_ = dir_ + "/native";
    // Everything the daemon reads or writes lives in the folder.
    env_.set("PULSE_RUNTIME_PATH", dir_ + "/runtime");
    env_.set("PULSE_STATE_PATH", dir_ + "/state");
    env_.set("XDG_RUNTIME_DIR", dir_);
    env_.set("XDG_CONFIG_HOME", dir_ + "/config");
    env_.set("HOME", dir_);
    daemon_ = Child({"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                     "--disallow-module-loading=no", "--log-target=stderr", "--log-level=error",
                     "-L", "module-null-sink sink_name=tarnel_test rate=48000 channels=2",
                     "-L", "module-native-protocol-unix auth-anonymous=1 socket=" + socket_});
    env_.set("PULSE_SERVER", "unix:" + socket_);
    ready_ = wait_until([&] { return socket_answers(socket_) && !output_of("pactl get-default-sink").empty(); });
  }
  ~PulseDaemon() {
    daemon_.end();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  bool ready() const { return ready_; }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_, socket_;
  tarnel::testing::ScopedEnvironment env_;
  Child daemon_;
  bool ready_ = false;
};

}  // namespace tarnel::platform::linux_desktop
