#pragma once
// The headless program the fuzz targets drive: the fake shell with the
// router, the runtime and private folders, web requests sent nowhere.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "app/process_state.h"
#include "common/runtime.h"
#include "shell/fake/fake_shell.h"

namespace tarnel::app::fuzz {

struct Bench {
  shell::fake::FakeApp app;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(2, 2);

  Bench() {
    // Web requests must never leave the machine: everything goes to a
    // closed port on loopback.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      setenv(v, "http://127.0.0.1:9", 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    auto dir = std::filesystem::temp_directory_path() / ("tarnel-fuzz-" + std::to_string(getpid()));
    app.set_directory(shell::Directory::Config, dir / "config");
    app.set_directory(shell::Directory::Data, dir / "data");
    app.set_directory(shell::Directory::Temp, dir / "tmp");
    for (const char* label : {"main", "settings", "radial"}) app.add_window(label);
    app.state().manage(runtime);
    // What the setup sequence registers before the first command can come.
    register_process_state(app);
  }

  // Tasks may post work to the main thread (settings_save): runs it as the
  // event loop would until nothing is left; a task that never ends is a
  // finding.
  void settle(const std::string& what) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (app.run_pending() > 0 || runtime->running_tasks() > 0 || app.pending() > 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        std::fprintf(stderr, "a task of %s did not end\n", what.c_str());
        std::abort();
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

  // Checks that exactly `want` replies went out, all to `id`, and forgets
  // them.
  void expect_replies(uint64_t id, size_t want, const std::string& what) {
    size_t replies = 0;
    for (const auto& m : app.page_messages()) {
      if (m.kind != shell::fake::PageMessage::Kind::Reply) continue;
      if (m.call_id != id) {
        std::fprintf(stderr, "%s: a reply to another call (%llu, not %llu)\n", what.c_str(),
                     static_cast<unsigned long long>(m.call_id), static_cast<unsigned long long>(id));
        std::abort();
      }
      ++replies;
    }
    if (replies != want) {
      std::fprintf(stderr, "%s: %zu replies, wanted %zu\n", what.c_str(), replies, want);
      std::abort();
    }
    app.clear_page_messages();
  }
};

// Made on the first input, after the fuzzer's fork server started.
inline Bench& bench() {
  static Bench* b = new Bench();
  return *b;
}

}  // namespace tarnel::app::fuzz
