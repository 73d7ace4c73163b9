#pragma once
// Test bench for the application's glue: the tarnel's test world (fake shell
// with `main`, simulated Windows, flags), per-test configuration and data
// folders, and the async runtime in managed state.
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "common/runtime.h"
#include "tarnel/test_world.h"

namespace tarnel::app::testing {

struct TempDir {
  std::filesystem::path path;
  TempDir() {
    std::random_device rd;
    path = std::filesystem::temp_directory_path() / ("tarnel-app-test-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

struct AppBench {
  TempDir dir;
  tarnel::testing::TestWorld world;
  shell::fake::FakeApp& app = world.app;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(1, 2);

  AppBench() {
    app.set_directory(shell::Directory::Config, dir.path / "config");
    app.set_directory(shell::Directory::Data, dir.path / "data");
    app.set_directory(shell::Directory::Temp, dir.path / "tmp");
    app.state().manage(runtime);
  }
  ~AppBench() { runtime->drain(); }

  std::filesystem::path settings_file() const { return dir.path / "config" / "settings.json"; }

  std::string read_settings_file() const {
    std::ifstream in(settings_file());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  void write_settings_file(const std::string& text) const {
    std::filesystem::create_directories(settings_file().parent_path());
    std::ofstream(settings_file()) << text;
  }

  // Runs what the tasks posted to the main thread until the runtime is idle.
  void settle() {
    for (int i = 0; i < 200; ++i) {
      app.run_pending();
      if (runtime->running_tasks() == 0 && app.pending() == 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
};

}  // namespace tarnel::app::testing
