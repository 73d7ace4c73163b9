#pragma once
// Test bench for the application's glue: the tarnel's test world (fake shell
// with `main`, simulated Windows, flags), per-test configuration and data
// folders, and the async runtime in managed state.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/process_state.h"
#include "common/runtime.h"
#include "common/test_files.h"
#include "tarnel/test_world.h"

namespace tarnel::app::testing {

struct AppBench {
  tarnel::testing::TempDir temp;
  std::filesystem::path dir = temp.path();
  tarnel::testing::TestWorld world;
  shell::fake::FakeApp& app = world.app;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(1, 2);

  // With `process_state`, what the setup sequence registers first is there,
  // so that commands can run without the whole setup.
  explicit AppBench(bool process_state = true) {
    app.set_directory(shell::Directory::Config, dir / "config");
    app.set_directory(shell::Directory::Data, dir / "data");
    app.set_directory(shell::Directory::Temp, dir / "tmp");
    app.state().manage(runtime);
    if (process_state) register_process_state(app);
  }
  ~AppBench() { runtime->drain(); }

  std::filesystem::path settings_file() const { return dir / "config" / "settings.json"; }

  std::string read_settings_file() const { return tarnel::testing::slurp(settings_file()); }

  void write_settings_file(const std::string& text) const {
    std::filesystem::create_directories(settings_file().parent_path());
    tarnel::testing::put(settings_file(), text);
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
