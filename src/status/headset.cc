/*
 * Watches paired audio devices for connections and departures, and reads a headset's battery
 * through PowerShell. The thread repeats a step that runs HeadsetWatch::pass and hands the
 * resulting events to emit, then waits on a WakeChannel that the platform's change handlers
 * signal. A timeout on that wait brings the next pass even without a signal. HeadsetWatch carries
 * the last known connections and the handler registrations between passes, so one instance has to
 * serve the whole loop.
 */
#include "status/headset.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "common/os_error.h"
#include "platform/powershell_scripts.h"
#include "status/bluetooth_devices.h"
#include "status/program_text.h"
#include "status/windows_programs.h"

namespace tarnel::status {

using namespace platform;

nlohmann::ordered_json HeadsetEvent::to_json() const { return {{"name", name}, {"address", address}}; }

// Keeps the low 48 bits, the size of a Bluetooth address, and pads to 12 digits: 0x1A2B becomes
// 00000000" is not used; the result is 000000001A2B.
std::string address_text(uint64_t address) { return fmt::format("{:012X}", address & 0xFFFF'FFFF'FFFFull); }

// A device whose object or class cannot be read is left out, as it cannot be known to be audio. An
// unreadable address or status does not exclude it: the address is then empty, or the device
// counts as not connected.
Result<std::vector<HeadsetDevice>> list_bluetooth_devices(Bluetooth& bluetooth) {
  auto entries = paired_entries(bluetooth);
  if (!entries) return fail(entries.error());
  std::vector<HeadsetDevice> out;
  for (auto& e : *entries) {
    if (!e.device) continue;
    auto& device = *e.device;
    auto major = device->major_class();
    if (!major || *major != BluetoothMajorClass_AudioVideo) continue;
    auto status = device->connection_status();
    auto address = device->bluetooth_address();
    out.push_back({std::move(e.id), std::move(e.name), address ? address_text(*address) : std::string(), device,
                   status && *status == BluetoothConnectionStatus_Connected});
  }
  return out;
}

namespace {

// Keyed by address so that two passes can be compared; a device without one is left out, since
// nothing would identify it.
std::map<std::string, std::string> connected_of(const std::vector<HeadsetDevice>& devices) {
  std::map<std::string, std::string> out;
  // A later entry with the same address wins.
  for (const auto& d : devices)
    if (d.connected && !d.address.empty()) out[d.address] = d.name;
  return out;
}

}  // namespace

// Returns what changed since the previous pass. A failed first listing leaves the stored state
// alone and yields no events, so an outage does not look like a departure. The call blocks in
// pause when a device has gone missing.
std::vector<HeadsetEmit> HeadsetWatch::pass(Bluetooth& bluetooth, const std::function<void()>& wake, const Pause& pause) {
  auto listed = list_bluetooth_devices(bluetooth);
  if (!listed) return {};
  auto current = connected_of(*listed);
  for (const auto& d : *listed) {
    // Remembering the id gives a device one handler however many passes see it. kept_ holds the
    // device object beyond this pass, when listed is gone.
    if (!registered_.insert(d.id).second) continue;
    if (d.device->add_connection_status_changed(wake)) kept_.push_back(d.device);
    else registered_.erase(d.id);  // retried next pass
  }
  if (!previous_) {
    // Devices already connected when the watcher starts are not announced.
    previous_ = std::move(current);
    return {};
  }
  Connected gone;
  for (const auto& [address, name] : *previous_)
    if (!current.contains(address)) gone.emplace(address, name);
  if (!gone.empty()) {
    // A headset that dropped out for a moment is not a departure.
    pause(kRecheckWait);
    auto again = list_bluetooth_devices(bluetooth);
    if (!again) {
      // Nothing is known of the missing devices now, so they stay on record as connected and a
      // later pass settles the matter.
      for (const auto& [address, name] : *previous_) current.emplace(address, name);
      gone.clear();
    } else {
      for (const auto& [address, name] : connected_of(*again)) {
        // A device seen again is no departure, and it joins current so that the next pass knows
        // it. One that appears only in this second listing is announced as connected below.
        gone.erase(address);
        current.emplace(address, name);
      }
    }
  }
  // Only addresses are compared, so a renamed device raises no event. Connections come before
  // departures.
  std::vector<HeadsetEmit> events;
  for (const auto& [address, name] : current)
    if (!previous_->contains(address)) events.push_back({"headset-connected", {name, address}});
  for (const auto& [address, name] : gone) events.push_back({"headset-disconnected", {name, address}});
  previous_ = std::move(current);
  return events;
}

// The count remembers a signal sent while nobody waits. Notifying after the lock is released lets
// the woken thread take the mutex at once.
void WakeChannel::send() {
  {
    std::lock_guard lock(mutex_);
    ++pending_;
  }
  cv_.notify_one();
}

// Uses up one signal and returns true, or returns false once d has passed without one. Testing the
// count makes an earlier send return at once and ignores spurious wake-ups.
bool WakeChannel::wait_for(std::chrono::milliseconds d) {
  std::unique_lock lock(mutex_);
  if (!cv_.wait_for(lock, d, [&] { return pending_ > 0; })) return false;
  --pending_;
  return true;
}

void WakeChannel::drain() {
  std::lock_guard lock(mutex_);
  pending_ = 0;
}

namespace {

// The description of the exception being handled, for the one line a
// background thread prints.
std::string current_exception_text() {
  // Rethrowing recovers the type of the exception in flight. Outside a handler, the bare throw
  // would end the process.
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

// Turns an exception from the pass or from emit into a printed line and false, so that the loop in
// headset_watch_thread goes on to its next pass.
bool headset_watch_step(HeadsetWatch& watch, Bluetooth& bluetooth, const std::function<void()>& wake,
                        const HeadsetWatch::Pause& pause, const std::function<void(const HeadsetEmit&)>& emit) {
  try {
    for (const auto& e : watch.pass(bluetooth, wake, pause)) emit(e);
    return true;
  } catch (...) {
    std::fprintf(stderr, "[headset] pemeriksaan perangkat gagal: %s\n", current_exception_text().c_str());
    return false;
  }
}

void headset_watch_thread(std::shared_ptr<Bluetooth> bluetooth, std::function<void(const HeadsetEmit&)> emit) {
  try {
    // The channel outlives every handler: the thread never ends.
    auto channel = std::make_shared<WakeChannel>();
    HeadsetWatch watch;
    auto wake = [channel] { channel->send(); };
    auto pause = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    // A newly paired headset is found at once where the platform says so;
    // elsewhere by the periodic pass.
    (void)bluetooth->add_devices_changed(wake);
    while (true) {
      headset_watch_step(watch, *bluetooth, wake, pause, emit);
      if (channel->wait_for(kWakeWait)) {
        // Signals that arrive close together are covered by one pass. Draining comes before that
        // pass, so a change during it still cuts the next wait short.
        std::this_thread::sleep_for(kSettleAfterWake);
        channel->drain();
      }
    }
  } catch (...) {
    // Only the set-up or the wait can get here (memory or a broken lock):
    // the watcher stops, the process goes on.
    std::fprintf(stderr, "[headset] pemantau berhenti: %s\n", current_exception_text().c_str());
  }
}

// The mutex makes concurrent callers wait and then find the flag set, so spawn succeeds at most
// once. The flag is set after spawn returns, which lets a failed start be tried again. Exceptions
// other than std::system_error pass through to the caller.
Status start_headset_watch_once(std::mutex& lock, std::atomic<bool>& started, const std::function<void()>& spawn) {
  std::lock_guard guard(lock);
  if (started.load()) return {};
  try {
    spawn();
  } catch (const std::system_error& e) {
    return fail(os_error_text(e.code()));
  }
  started.store(true);
  return {};
}

bool is_address_text(std::string_view address) {
  return address.size() == 12 && address.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The first line with text decides: 85 gives 85, while 101 or a word gives none, even if a valid
// number follows.
std::optional<uint32_t> parse_battery_output(std::string_view output) {
  for (auto line : output_lines(output)) {
    auto t = trim_space(line);
    if (t.empty()) continue;
    auto v = parse_u32(t);
    if (v && *v <= 100) return v;
    return std::nullopt;
  }
  return std::nullopt;
}

// Gives a level when one was printed, no value when PowerShell could not be run, and an error with
// both outputs when it ran without a usable level. The exit code is not consulted.
Result<std::optional<uint32_t>> PowerShellHeadsetBattery::level(const std::string& name, const std::string& address) {
  ProcessCommand cmd;
  cmd.program = powershell_program();
  // The script text is fixed; name and address reach it through the environment, so quotes in a
  // device name need no escaping.
  cmd.args = {"-NoProfile", "-NonInteractive", "-ExecutionPolicy", "Bypass", "-Command",
              std::string(scripts::kHeadsetBattery)};
  // The address goes into the query as it is: only a real one is passed.
  cmd.env = {{"TARNEL_BT_NAME", name}, {"TARNEL_BT_ADDR", is_address_text(address) ? address : std::string()}};
  cmd.time_limit = kPowerShellTimeLimit;
  auto run = programs_.run(cmd);
  if (!run) return std::optional<uint32_t>();
  auto out = output_text(run->out);
  if (auto level = parse_battery_output(out)) return level;
  return fail(fmt::format("stdout={} stderr={}", trim_space(out), trim_space(output_text(run->err))));
}

// An error becomes none after one printed line; a missing value without an error stays silent.
std::optional<uint32_t> headset_battery(HeadsetBattery& battery, const std::string& name, const std::string& address) {
  auto level = battery.level(name, address);
  if (level) return *level;
  std::fprintf(stderr, "[headset] baterai tidak terbaca: name=%s addr=%s %s\n", name.c_str(), address.c_str(),
               level.error().c_str());
  return std::nullopt;
}

std::optional<uint32_t> headset_battery(ProcessRunner& programs, const std::string& name, const std::string& address) {
  PowerShellHeadsetBattery battery(programs);
  return headset_battery(battery, name, address);
}

}  // namespace tarnel::status
