#pragma once
// The simulated machine's devices and Windows programs: power source,
// network adapters, radios, paired Bluetooth devices, monitors with DDC/CI
// and the laptop panel, and models of netsh (Wi-Fi), powercfg (the power
// scheme), PowerShell (the brightness and headset-battery scripts, known by
// their fixed text) and cmd (its "start" of a settings page). Programs that
// are not Windows programs run for real on the host runner.
//
// Tests fill it in code; a scenario's "devices" object fills it for a run,
// with a timeline that changes it on the real clock (a battery that drains,
// an adapter that goes down, a headset that connects). Every member is safe
// for concurrent use: one mutex guards the state; Bluetooth connection
// handlers run on a thread of their own, never with the mutex held.
#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/process_runner.h"
#include "platform/bluetooth.h"
#include "platform/console_text.h"
#include "platform/display_brightness.h"
#include "platform/net_interfaces.h"
#include "platform/power.h"
#include "platform/radios.h"

namespace tarnel::platform::sim {

struct SimAdapter {
  uint64_t luid = 0;
  std::string description{};  // UTF-8; handed out as UTF-16
  uint32_t type = IF_TYPE_ETHERNET_CSMACD;
  bool up = true;
  uint64_t in_octets = 0, out_octets = 0;
  // Bytes per second added on the real clock (scenario runs).
  double down_rate = 0, up_rate = 0;
};

struct SimRadio {
  uint32_t kind = RadioKind_WiFi;
  bool on = true;
  // What SetStateAsync completes with; anything but Allowed leaves the state.
  uint32_t access = RadioAccessStatus_Allowed;
};

struct SimBluetoothDevice {
  std::string id{};
  std::string name{};
  uint32_t major_class = BluetoothMajorClass_AudioVideo;
  std::optional<uint64_t> address{};  // none: the read fails
  bool connected = false;
  // What the plug-and-play battery property holds; none: no data.
  std::optional<int> battery{};
};

struct SimWifiNetwork {
  std::string ssid{};                  // may be empty (hidden)
  std::vector<uint8_t> signals{80};  // one per access point
};

struct SimWifi {
  std::string language = "en";  // "en" or "id": netsh's output language
  std::vector<SimWifiNetwork> networks{};
  std::vector<std::string> profiles{};
  std::optional<std::string> connected{};
};

struct SimDdcMonitor {
  std::string description{};
  bool answers = true;  // GetMonitorBrightness succeeds
  uint32_t minimum = 0, current = 50, maximum = 100;
  bool accepts = true;  // SetMonitorBrightness succeeds
};

struct SimPanel {
  bool device = false;  // \\.\LCD opens
  bool ioctl = true;    // its brightness controls answer
  size_t reply_bytes = 3;
  uint8_t policy = DISPLAYPOLICY_AC, ac = 0, dc = 0;
  std::vector<uint8_t> supported{};
  bool wmi = false;           // WmiMonitorBrightness has instances
  std::string wmi_output{};     // printed by the reading script when set
  uint32_t wmi_level = 0;
};

struct SimPowerScheme {
  uint32_t ac_threshold = 0;
  uint32_t dc_threshold = 20;
  std::optional<uint32_t> pending_dc{};  // set, not yet applied by /setactive
};

class SimDevices : public Power,
                   public NetInterfaces,
                   public Radios,
                   public Bluetooth,
                   public DisplayBrightness,
                   public ProcessRunner,
                   public ConsoleText,
                   public std::enable_shared_from_this<SimDevices> {
 public:
  explicit SimDevices(std::shared_ptr<ProcessRunner> host_runner = make_posix_process_runner());
  ~SimDevices() override;

  // --- filling the machine ---
  void set_power(SystemPowerStatus status, double drain_per_minute = 0);
  void set_adapters(std::vector<SimAdapter> adapters);
  void edit_adapter(uint64_t luid, const std::function<void(SimAdapter&)>& edit);
  void set_radios(std::vector<SimRadio> radios);
  std::vector<SimRadio> radios() const;
  void set_bluetooth(std::vector<SimBluetoothDevice> devices);
  // Connects or disconnects a device (by id) and runs its registered
  // handlers on another thread, waiting for them.
  void set_bluetooth_connected(const std::string& id, bool connected);
  void set_wifi(SimWifi wifi);
  SimWifi wifi() const;
  // One entry per display monitor, each with its physical monitors.
  void set_ddc(std::vector<std::vector<SimDdcMonitor>> monitors);
  std::vector<std::vector<SimDdcMonitor>> ddc() const;
  void set_panel(SimPanel panel);
  SimPanel panel() const;
  void set_power_scheme(std::optional<SimPowerScheme> scheme);  // none: powercfg is missing
  std::optional<SimPowerScheme> power_scheme() const;

  // Fails the named call ("GetIfTable2", "SetStateAsync", "FindAllAsync",
  // "ConnectionStatus", "GetMonitorBrightness", a program's name "netsh"
  // for its start ...) the next `times` times, or always with -1.
  void fail_call(const std::string& call, int times = -1);
  // The named program never ends: a run is killed at its time limit.
  void hang_program(const std::string& program, bool hang = true);
  // The changing calls and the programs run, in order.
  std::vector<std::string> calls() const;
  // The Bluetooth devices (by id) whose connection changes someone watches.
  std::vector<std::string> watched_bluetooth() const;
  void clear_calls();
  // Live physical-monitor arrays (not yet destroyed).
  size_t open_physical_monitor_arrays() const;

  // --- scenario ---
  // Fills the machine from a scenario's "devices" object and starts its
  // timeline; an error names the bad key.
  Status load(const nlohmann::json& devices);
  // One timeline change now ({"power": ..., "adapter": ..., "radio": ...,
  // "wifi": ..., "bluetooth": ...}); an unknown key or Bluetooth device is
  // an error and changes nothing.
  Status apply_change(const nlohmann::json& change);

  // --- Power ---
  Result<SystemPowerStatus> get_system_power_status() override;
  // --- NetInterfaces ---
  Result<std::vector<IfRow>> get_if_table2() override;
  // --- Radios ---
  Result<uint32_t> request_access() override;
  Result<std::vector<std::shared_ptr<Radio>>> get_radios() override;
  // --- Bluetooth ---
  Result<std::string> device_selector_from_pairing_state(bool paired) override;
  Result<std::vector<Result<DeviceInformationEntry>>> find_all(const std::string& selector) override;
  Result<std::shared_ptr<BluetoothDevice>> from_id(const std::string& id) override;
  // --- DisplayBrightness ---
  std::vector<Hmonitor> enum_display_monitors() override;
  Result<uint32_t> number_of_physical_monitors(Hmonitor monitor) override;
  Result<std::vector<PhysicalMonitor>> physical_monitors(Hmonitor monitor, uint32_t count) override;
  Result<MonitorBrightness> get_monitor_brightness(PhysicalMonitorHandle monitor) override;
  Status set_monitor_brightness(PhysicalMonitorHandle monitor, uint32_t value) override;
  void destroy_physical_monitors(const std::vector<PhysicalMonitor>& monitors) override;
  Result<LcdHandle> open_lcd() override;
  Result<std::vector<uint8_t>> query_display_brightness(LcdHandle lcd) override;
  Result<std::vector<uint8_t>> query_supported_brightness(LcdHandle lcd) override;
  Status set_display_brightness(LcdHandle lcd, std::array<uint8_t, 3> brightness) override;
  void close_lcd(LcdHandle lcd) override;
  // --- ProcessRunner ---
  Result<ProcessOutput> run(const ProcessCommand& command) override;
  Status start_detached(const ProcessCommand& command) override;
  // --- ConsoleText: the model's OEM code page is 437 ---
  std::string decode_oem(std::string_view bytes) override;

  // Used by the radio and device objects.
  Result<uint32_t> radio_kind(size_t index);
  Result<uint32_t> radio_state(size_t index);
  Result<uint32_t> radio_set_state(size_t index, uint32_t state);
  Result<uint32_t> device_connection_status(const std::string& id);
  Result<uint32_t> device_major_class(const std::string& id);
  Result<uint64_t> device_address(const std::string& id);
  Status device_add_handler(const std::string& id, std::function<void()> handler);

 private:
  struct TimedChange {
    std::chrono::milliseconds after;
    nlohmann::json* change = nullptr;  // owned by timeline_json_
  };

  bool failing_locked(const std::string& call);
  void log_locked(std::string line);
  bool radio_on_locked(uint32_t kind) const;
  const SimBluetoothDevice* device_locked(const std::string& id) const;
  std::vector<std::function<void()>> connect_locked(const std::string& id, bool connected);
  static void run_handlers(std::vector<std::function<void()>> handlers);
  void run_timeline(std::stop_token stop);

  // The program models (sim_programs.cc); each answers one run.
  ProcessOutput netsh_locked(const std::vector<std::string>& args, bool utf8);
  ProcessOutput powercfg_locked(const std::vector<std::string>& args);
  std::optional<ProcessOutput> powershell_locked(const ProcessCommand& command);
  std::string render_interfaces_locked() const;
  std::string render_networks_locked() const;
  std::string render_profiles_locked() const;

  std::shared_ptr<ProcessRunner> host_runner_;
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point loaded_at_ = std::chrono::steady_clock::now();
  std::optional<SystemPowerStatus> power_ = SystemPowerStatus{1, BATTERY_FLAG_NO_BATTERY, 255};
  double drain_per_minute_ = 0;
  std::vector<SimAdapter> adapters_;
  std::vector<SimRadio> radios_;
  std::vector<SimBluetoothDevice> bluetooth_;
  std::map<std::string, std::vector<std::function<void()>>> handlers_;
  SimWifi wifi_;
  std::vector<std::vector<SimDdcMonitor>> ddc_;
  std::map<PhysicalMonitorHandle, std::pair<size_t, size_t>> physical_;  // handle -> (display, index)
  PhysicalMonitorHandle next_physical_ = 100;
  size_t open_arrays_ = 0;
  SimPanel panel_;
  std::optional<SimPowerScheme> scheme_ = SimPowerScheme{};
  std::map<std::string, int> failures_;
  std::map<std::string, bool> hung_;
  std::vector<std::string> calls_;

  std::unique_ptr<nlohmann::json> timeline_json_;
  std::vector<TimedChange> timeline_;
  std::mutex timeline_mutex_;
  std::condition_variable_any timeline_wake_;
  std::jthread timeline_thread_;
};

}  // namespace tarnel::platform::sim
