#pragma once
// The headset watcher: notices paired Bluetooth audio devices connecting
// and disconnecting and announces each change to every window
// ("headset-connected", "headset-disconnected"); and the battery level of a
// headset read through a hidden PowerShell run.
//
// HeadsetWatch is one pass of the watcher as a machine: it lists, compares
// with the previous pass and returns the events. The 700 ms re-check of a
// departed device goes through the `pause` it is handed, so tests replace
// the wait with a change of the simulated world. headset_watch_thread is
// the real driver: a pass, then a wait of at most 8 s that a connection
// change of any registered device cuts short.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/process_runner.h"
#include "common/result.h"
#include "platform/bluetooth.h"
#include "platform/headset_battery.h"

namespace tarnel::status {

inline constexpr std::chrono::milliseconds kRecheckWait{700};
inline constexpr std::chrono::milliseconds kWakeWait{8000};
inline constexpr std::chrono::milliseconds kSettleAfterWake{200};

struct HeadsetEvent {
  std::string name;
  std::string address;  // 12 upper-case hexadecimal digits
  bool operator==(const HeadsetEvent&) const = default;
  nlohmann::ordered_json to_json() const;
};

struct HeadsetEmit {
  std::string event;  // "headset-connected" or "headset-disconnected"
  HeadsetEvent payload;
  bool operator==(const HeadsetEmit&) const = default;
};

struct HeadsetDevice {
  std::string id;
  std::string name;
  std::string address;  // empty when it cannot be read
  std::shared_ptr<platform::BluetoothDevice> device;
  bool connected = false;
};

std::string address_text(uint64_t address);
// Paired audio/video devices in the system's order.
Result<std::vector<HeadsetDevice>> list_bluetooth_devices(platform::Bluetooth& bluetooth);

// The watcher's memory; owned by the watcher thread.
class HeadsetWatch {
 public:
  using Pause = std::function<void(std::chrono::milliseconds)>;
  // One pass. `wake` is what a registered device's connection handler does
  // (it runs on a system thread).
  std::vector<HeadsetEmit> pass(platform::Bluetooth& bluetooth, const std::function<void()>& wake, const Pause& pause);

  size_t registered() const { return registered_.size(); }

 private:
  using Connected = std::map<std::string, std::string>;  // address -> name
  std::set<std::string> registered_;
  std::vector<std::shared_ptr<platform::BluetoothDevice>> kept_;
  std::optional<Connected> previous_;
};

// The wake-up channel: any thread may send; the watcher waits.
class WakeChannel {
 public:
  void send();
  // True when a message arrived before the time passed (it is taken).
  bool wait_for(std::chrono::milliseconds d);
  // Takes every message already queued.
  void drain();

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  size_t pending_ = 0;
};

// One pass and its events, guarded: a pass or an emit that throws is one
// line on standard error and a pass that changed nothing, so the watcher
// lives on (an exception leaving its thread would end the process). False
// when it threw.
bool headset_watch_step(HeadsetWatch& watch, platform::Bluetooth& bluetooth, const std::function<void()>& wake,
                        const HeadsetWatch::Pause& pause, const std::function<void(const HeadsetEmit&)>& emit);

// Runs the watcher for the life of the process; nothing it calls can end it
// by throwing.
void headset_watch_thread(std::shared_ptr<platform::Bluetooth> bluetooth,
                          std::function<void(const HeadsetEmit&)> emit);

// Starts the watcher unless one runs: `spawn` makes its thread (and throws
// std::system_error when it cannot). `started` is set only once the thread
// exists, under `lock`, so concurrent first calls make one thread and a
// failed start leaves the flag clear for the next call to try again. The
// error is the system's text.
Status start_headset_watch_once(std::mutex& lock, std::atomic<bool>& started, const std::function<void()>& spawn);

// True for exactly 12 hexadecimal digits.
bool is_address_text(std::string_view address);
// The first non-empty line as a number 0..100.
std::optional<uint32_t> parse_battery_output(std::string_view output);
// The battery level, or none (with one line on standard error when the
// script answered something unreadable).
std::optional<uint32_t> headset_battery(platform::HeadsetBattery& battery, const std::string& name,
                                        const std::string& address);
std::optional<uint32_t> headset_battery(ProcessRunner& programs, const std::string& name, const std::string& address);

// Windows' reading: the battery script through a hidden PowerShell run.
class PowerShellHeadsetBattery : public platform::HeadsetBattery {
 public:
  explicit PowerShellHeadsetBattery(ProcessRunner& programs) : programs_(programs) {}
  Result<std::optional<uint32_t>> level(const std::string& name, const std::string& address) override;

 private:
  ProcessRunner& programs_;
};

}  // namespace tarnel::status
