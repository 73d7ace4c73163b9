// Fuzz target: arbitrary command names and payloads through the router on
// the headless shell. Every call the router takes must get exactly one reply
// (after its task ends); a call it does not take must get none.
//
// Input: the command name up to the first newline, then the payload: JSON
// when it parses, raw bytes otherwise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "app/router.h"
#include "common/runtime.h"
#include "shell/fake/fake_shell.h"

namespace {

struct Bench {
  tarnel::shell::fake::FakeApp app;
  std::shared_ptr<tarnel::Runtime> runtime = std::make_shared<tarnel::Runtime>(2, 2);
  uint64_t next_id = 1;

  Bench() {
    // Web requests must never leave the machine: everything goes to a
    // closed port on loopback.
    for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
      setenv(v, "http://127.0.0.1:9", 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    auto dir = std::filesystem::temp_directory_path() / ("router-fuzz-" + std::to_string(getpid()));
    app.set_directory(tarnel::shell::Directory::Config, dir / "config");
    app.set_directory(tarnel::shell::Directory::Data, dir / "data");
    app.set_directory(tarnel::shell::Directory::Temp, dir / "tmp");
    app.add_window("main");
    app.state().manage(runtime);
  }
};

// Made on the first input, after the fuzzer's fork server started.
Bench& bench() {
  static Bench* b = new Bench();
  return *b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bench& b = bench();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nl = input.find('\n');
  std::string name = input.substr(0, nl);
  std::string rest = nl == std::string::npos ? std::string() : input.substr(nl + 1);

  tarnel::shell::Payload payload;
  nlohmann::json parsed = nlohmann::json::parse(rest, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    payload = tarnel::shell::Bytes(rest.begin(), rest.end());
  } else {
    payload = std::move(parsed);
  }

  uint64_t id = b.next_id++;
  tarnel::shell::Invocation inv{name, std::move(payload), "main", b.app.reply_channel("main", id)};
  bool handled = tarnel::app::command_handler(b.app, inv);
  // Tasks may post work to the main thread (settings_save): run it as the
  // event loop would until nothing is left.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (b.app.run_pending() > 0 || b.runtime->running_tasks() > 0 || b.app.pending() > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "a task of %s did not end\n", name.c_str());
      std::abort();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  size_t replies = 0;
  for (const auto& m : b.app.page_messages()) {
    if (m.kind != tarnel::shell::fake::PageMessage::Kind::Reply) continue;
    if (m.call_id != id) {
      std::fprintf(stderr, "a reply to an earlier call arrived late\n");
      std::abort();
    }
    ++replies;
  }
  if (replies != (handled ? 1u : 0u)) {
    std::fprintf(stderr, "%s: %zu replies, handled=%d\n", name.c_str(), replies, handled);
    std::abort();
  }
  b.app.clear_page_messages();
  return 0;
}
