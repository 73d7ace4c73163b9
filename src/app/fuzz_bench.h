#pragma once
// The headless program the fuzz targets drive: the fake shell with the
// router, the runtime and private folders, web requests sent nowhere.
//
// What a run may touch: its own folder /tmp/tarnel-fuzz-<pid> (the
// config, data and temporary folders, and `scratch`, where every path a
// file command is given is re-rooted: see confine_file_paths); programs the
// file tools start run on those paths only. The desktop (recycle bin,
// clipboard, file manager, terminal) is a fake that does nothing.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/file_services.h"
#include "app/process_state.h"
#include "common/process_runner.h"
#include "common/runtime.h"
#include "files/test_desktop.h"
#include "shell/fake/fake_shell.h"

namespace tarnel::app::fuzz {

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
  if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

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
    app.set_directory(shell::Directory::Config, dir / "config");
    app.set_directory(shell::Directory::Data, dir / "data");
    app.set_directory(shell::Directory::Temp, dir / "tmp");
    for (const char* label : {"main", "settings", "radial"}) app.add_window(label);
    app.state().manage(runtime);
    // What the setup sequence registers before the first command can come.
    register_process_state(app);
    // Before the first file command: the file services it finds.
    auto services = std::make_shared<FileServices>();
    services->programs = make_posix_process_runner();
    services->desktop = std::make_shared<testing::NoDesktop>();
    app.state().manage(services);
    reset_scratch();
  }

  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tarnel-fuzz-" + std::to_string(getpid()));
  const std::filesystem::path scratch = dir / "scratch";

  // A fresh scratch folder for each file command: a picture, a text, a
  // folder with a file in it, so that the tools have something to work on
  // and every input starts from the same files.
  void reset_scratch() {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::remove_all(scratch, ec);
    fs::create_directories(scratch / "folder", ec);
    // 1 x 1 grey PNG.
    static const unsigned char kPng[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
        0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00, 0x3a, 0x7e, 0x9b, 0x55, 0x00,
        0x00, 0x00, 0x0a, 0x49, 0x44, 0x41, 0x54, 0x08, 0xd7, 0x63, 0x68, 0x00, 0x00, 0x00, 0x82, 0x00, 0x81,
        0x77, 0xcd, 0x72, 0xb6, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    write_file(scratch / "a.png", std::string(reinterpret_cast<const char*>(kPng), sizeof kPng));
    write_file(scratch / "b.txt", "tarnel\n");
    write_file(scratch / "folder" / "c.txt", "inside\n");
  }

  // Every path a file command may be given ("paths", "path", "dest",
  // "start"), re-rooted inside the scratch folder: an absolute path loses
  // its root, a relative one is taken from the scratch folder, and one
  // whose ".." would climb out of it names a missing file there instead.
  nlohmann::json confine_file_paths(nlohmann::json args) const {
    if (!args.is_object()) return args;
    auto confine = [&](nlohmann::json& v) {
      if (!v.is_string()) return;
      auto rel = std::filesystem::path(v.get<std::string>()).relative_path().lexically_normal();
      if (!rel.empty() && *rel.begin() == "..") rel = "climbed-out";
      v = (scratch / rel).string();
    };
    for (const char* key : {"paths", "path", "dest", "start"}) {
      auto it = args.find(key);
      if (it == args.end()) continue;
      if (it->is_array())
        for (auto& e : *it) confine(e);
      else
        confine(*it);
    }
    return args;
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
