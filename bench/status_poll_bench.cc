// The cost of the quick menu's polls as the page makes them: `system_status`
// every second (inline on the router's thread) and `system_radios` every 4 s
// (a task that moves its work to the blocking pool), on a simulated machine
// with a laptop's adapters, radios, networks and paired devices. Rulers in
// the same run: the cheapest routed command (`greet`) and one start of a real
// program (/bin/true), which a Windows radio poll pays for netsh.
#include <benchmark/benchmark.h>

#include <thread>

#include "app/router.h"
#include "common/process_runner.h"
#include "common/runtime.h"
#include "platform/sim/sim_world.h"
#include "shell/fake/fake_shell.h"

namespace tarnel {
namespace {

using nlohmann::json;
using namespace platform;
using namespace platform::sim;

struct Machine {
  shell::fake::FakeApp app;
  std::shared_ptr<Runtime> runtime = std::make_shared<Runtime>(1, 2);
  std::shared_ptr<SimWorld> sim = std::make_shared<SimWorld>();
  uint64_t next_id = 1;

  Machine() {
    app.add_window("main");
    app.state().manage(runtime);
    app.state().manage(std::make_shared<Platform>(sim->platform()));
    auto& d = sim->devices();
    d.set_power({0, 1, 57});
    d.set_adapters({SimAdapter{1, "Intel(R) Wi-Fi 6 AX201 160MHz", IF_TYPE_IEEE80211, true, 1'000'000, 200'000},
                    SimAdapter{2, "Realtek PCIe GbE Family Controller", IF_TYPE_ETHERNET_CSMACD, false},
                    SimAdapter{3, "Hyper-V Virtual Ethernet Adapter", IF_TYPE_ETHERNET_CSMACD, true, 5'000},
                    SimAdapter{4, "Bluetooth Device (Personal Area Network)", IF_TYPE_ETHERNET_CSMACD, true},
                    SimAdapter{5, "Software Loopback Interface 1", IF_TYPE_SOFTWARE_LOOPBACK, true},
                    SimAdapter{6, "WAN Miniport (IP)", IF_TYPE_WWANPP, true}});
    d.set_radios({{RadioKind_WiFi, true}, {RadioKind_Bluetooth, true}});
    SimWifi wifi;
    for (int i = 0; i < 15; ++i) wifi.networks.push_back({"Network " + std::to_string(i), {uint8_t(30 + i * 4), 20}});
    wifi.profiles = {"Network 3", "Network 14"};
    wifi.connected = "Network 14";
    d.set_wifi(wifi);
    std::vector<SimBluetoothDevice> paired;
    for (int i = 0; i < 5; ++i)
      paired.push_back({"BTHENUM#" + std::to_string(i), "Device " + std::to_string(i), BluetoothMajorClass_AudioVideo,
                        uint64_t(0x1000 + i), i % 2 == 0, std::nullopt});
    d.set_bluetooth(paired);
  }
  ~Machine() { runtime->drain(); }

  void call(const char* command, json args = json::object()) {
    shell::Invocation inv{command, std::move(args), "main", app.reply_channel("main", next_id++)};
    app::command_handler(app, inv);
  }
};

void BM_StatusPoll(benchmark::State& s) {
  Machine m;
  for (auto _ : s) {
    m.call("system_status");
    m.app.clear_page_messages();
  }
}
BENCHMARK(BM_StatusPoll);

void BM_RadioPoll(benchmark::State& s) {
  Machine m;
  for (auto _ : s) {
    m.call("system_radios");
    // Spins rather than drain()'s 1 ms naps: the figure is the poll's own time.
    while (m.runtime->running_tasks() != 0) std::this_thread::yield();
    m.app.clear_page_messages();
  }
}
BENCHMARK(BM_RadioPoll)->UseRealTime();

void BM_Ruler_RoutedGreet(benchmark::State& s) {
  Machine m;
  for (auto _ : s) {
    m.call("greet", {{"name", "x"}});
    m.app.clear_page_messages();
  }
}
BENCHMARK(BM_Ruler_RoutedGreet);

void BM_Ruler_ProgramStart(benchmark::State& s) {
  auto runner = make_posix_process_runner();
  ProcessCommand c;
  c.program = "/bin/true";
  c.time_limit = std::chrono::seconds(10);
  for (auto _ : s) benchmark::DoNotOptimize(runner->run(c));
}
BENCHMARK(BM_Ruler_ProgramStart);

}  // namespace
}  // namespace tarnel
