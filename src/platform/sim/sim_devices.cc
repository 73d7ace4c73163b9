/*
 * Answers simulated Windows device calls from in-memory state that the setters fill. A typical
 * call takes the one mutex, asks failing_locked whether an injected failure applies, then reads or
 * changes the state; changes made through the device calls also add a line to the call log. Radio
 * and Bluetooth objects given to callers hold just a shared owner and an index or id and forward
 * back here, so they see later changes. Helpers ending in _locked need the mutex already held.
 * Connection handlers are copied out under the mutex and run after its release, so they can call
 * back in.
 */
#include "platform/sim/sim_devices.h"

#include "common/utf16.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tarnel::platform::sim {

namespace {

// The Windows error texts the simulated calls fail with.
constexpr const char* kRpcUnavailable = "The RPC server is unavailable. (0x800706BA)";
constexpr const char* kElementNotFound = "Element not found. (0x80070490)";
constexpr const char* kNotReady = "The device is not ready for use. (0x80070015)";

// Names its radio by position, so after set_radios it refers to whatever radio now stands at that
// index, and its calls fail if the list became too short. The shared pointer keeps the machine
// alive as long as the object.
class SimRadioObject final : public Radio {
 public:
  SimRadioObject(std::shared_ptr<SimDevices> devices, size_t index) : devices_(std::move(devices)), index_(index) {}
  Result<uint32_t> kind() override { return devices_->radio_kind(index_); }
  Result<uint32_t> state() override { return devices_->radio_state(index_); }
  Result<uint32_t> set_state(uint32_t state) override { return devices_->radio_set_state(index_, state); }

 private:
  std::shared_ptr<SimDevices> devices_;
  size_t index_;
};

// Looks its device up by id on each call instead of keeping a pointer, so replacing the device
// list cannot leave it dangling; once the id is gone its calls fail.
class SimBluetoothObject final : public BluetoothDevice {
 public:
  SimBluetoothObject(std::shared_ptr<SimDevices> devices, std::string id)
      : devices_(std::move(devices)), id_(std::move(id)) {}
  Result<uint32_t> connection_status() override { return devices_->device_connection_status(id_); }
  Result<uint32_t> major_class() override { return devices_->device_major_class(id_); }
  Result<uint64_t> bluetooth_address() override { return devices_->device_address(id_); }
  Status add_connection_status_changed(std::function<void()> handler) override {
    return devices_->device_add_handler(id_, std::move(handler));
  }

 private:
  std::shared_ptr<SimDevices> devices_;
  std::string id_;
};

}  // namespace

SimDevices::SimDevices(std::shared_ptr<ProcessRunner> host_runner) : host_runner_(std::move(host_runner)) {}

// Stops and joins the timeline thread while the members are still alive. The thread is joinable
// only if a timeline was started, hence the check.
SimDevices::~SimDevices() {
  if (timeline_thread_.joinable()) {
    timeline_thread_.request_stop();
    timeline_wake_.notify_all();
    timeline_thread_.join();
  }
}

// --- filling ---

void SimDevices::set_power(SystemPowerStatus status, double drain_per_minute) {
  std::lock_guard lock(mutex_);
  power_ = status;
  drain_per_minute_ = drain_per_minute;
  // The starting point for battery drain in get_system_power_status; get_if_table2 measures
  // traffic from the same field.
  loaded_at_ = std::chrono::steady_clock::now();
}

void SimDevices::set_adapters(std::vector<SimAdapter> adapters) {
  std::lock_guard lock(mutex_);
  adapters_ = std::move(adapters);
}

// The edit runs with the mutex held, and the mutex is not recursive, so the callback must change
// only the adapter it is given and not call back into this object. An unknown luid edits nothing.
void SimDevices::edit_adapter(uint64_t luid, const std::function<void(SimAdapter&)>& edit) {
  std::lock_guard lock(mutex_);
  for (auto& a : adapters_)
    if (a.luid == luid) edit(a);
}

void SimDevices::set_radios(std::vector<SimRadio> radios) {
  std::lock_guard lock(mutex_);
  radios_ = std::move(radios);
}

std::vector<SimRadio> SimDevices::radios() const {
  std::lock_guard lock(mutex_);
  return radios_;
}

void SimDevices::set_bluetooth(std::vector<SimBluetoothDevice> devices) {
  std::lock_guard lock(mutex_);
  bluetooth_ = std::move(devices);
}

// Acts only when the state really changes, so connecting a connected device neither logs nor
// notifies. Returns a copy of the handlers for the caller to run after unlocking; the result is
// empty when the id is unknown, nothing changed or nobody registered.
std::vector<std::function<void()>> SimDevices::connect_locked(const std::string& id, bool connected) {
  for (auto& d : bluetooth_) {
    if (d.id != id || d.connected == connected) continue;
    d.connected = connected;
    log_locked(fmt::format("Bluetooth {} {}", id, connected ? "connected" : "disconnected"));
    auto it = handlers_.find(id);
    if (it != handlers_.end()) return it->second;
  }
  return {};
}

// Joining before the return is what lets the thread borrow the local list by reference. Call it
// with the mutex released: a handler that reads the connection status takes that mutex, and the
// join would then never finish.
void SimDevices::run_handlers(std::vector<std::function<void()>> handlers) {
  if (handlers.empty()) return;
  // The system raises ConnectionStatusChanged on a thread of its own.
  std::thread([&handlers] {
    for (auto& h : handlers) h();
  }).join();
}

void SimDevices::set_bluetooth_connected(const std::string& id, bool connected) {
  std::vector<std::function<void()>> handlers;
  {
    std::lock_guard lock(mutex_);
    handlers = connect_locked(id, connected);
  }
  run_handlers(std::move(handlers));
}

void SimDevices::set_wifi(SimWifi wifi) {
  std::lock_guard lock(mutex_);
  wifi_ = std::move(wifi);
}

SimWifi SimDevices::wifi() const {
  std::lock_guard lock(mutex_);
  return wifi_;
}

void SimDevices::set_ddc(std::vector<std::vector<SimDdcMonitor>> monitors) {
  std::lock_guard lock(mutex_);
  ddc_ = std::move(monitors);
}

std::vector<std::vector<SimDdcMonitor>> SimDevices::ddc() const {
  std::lock_guard lock(mutex_);
  return ddc_;
}

void SimDevices::set_panel(SimPanel panel) {
  std::lock_guard lock(mutex_);
  panel_ = std::move(panel);
}

SimPanel SimDevices::panel() const {
  std::lock_guard lock(mutex_);
  return panel_;
}

void SimDevices::set_power_scheme(std::optional<SimPowerScheme> scheme) {
  std::lock_guard lock(mutex_);
  scheme_ = scheme;
}

std::optional<SimPowerScheme> SimDevices::power_scheme() const {
  std::lock_guard lock(mutex_);
  return scheme_;
}

// Names are matched as exact strings. A count of 0 withdraws an earlier failure, and a new count
// replaces the old one.
void SimDevices::fail_call(const std::string& call, int times) {
  std::lock_guard lock(mutex_);
  if (times == 0) failures_.erase(call);
  else failures_[call] = times;
}

void SimDevices::hang_program(const std::string& program, bool hang) {
  std::lock_guard lock(mutex_);
  hung_[program] = hang;
}

std::vector<std::string> SimDevices::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

void SimDevices::clear_calls() {
  std::lock_guard lock(mutex_);
  calls_.clear();
}

size_t SimDevices::open_physical_monitor_arrays() const {
  std::lock_guard lock(mutex_);
  return open_arrays_;
}

// Asking uses up one failure, so ask once per simulated call. With a count of 2 the first call
// lowers it to 1 and fails, the second reaches 0, removes the entry and still fails, and the third
// succeeds. A negative count is not lowered and fails until withdrawn.
bool SimDevices::failing_locked(const std::string& call) {
  auto it = failures_.find(call);
  if (it == failures_.end()) return false;
  if (it->second > 0 && --it->second == 0) failures_.erase(it);
  return true;
}

void SimDevices::log_locked(std::string line) { calls_.push_back(std::move(line)); }

bool SimDevices::radio_on_locked(uint32_t kind) const {
  return std::any_of(radios_.begin(), radios_.end(), [&](const SimRadio& r) { return r.kind == kind && r.on; });
}

// --- Power ---

Result<SystemPowerStatus> SimDevices::get_system_power_status() {
  std::lock_guard lock(mutex_);
  // failing_locked stands first in the condition so that an injected failure is counted off even
  // when the call would fail anyway. Other calls that test both keep this order.
  if (failing_locked("GetSystemPowerStatus") || !power_) return fail("The parameter is incorrect. (os error 87)");
  auto s = *power_;
  // Percentages above 100, such as the default 255, are no real level and pass through undrained.
  // The drain is worked out from the stored level on each read and not written back: 80 percent at
  // 2 per minute reads 77 after 90 seconds.
  if (drain_per_minute_ != 0 && s.battery_life_percent <= 100) {
    double minutes = std::chrono::duration<double>(std::chrono::steady_clock::now() - loaded_at_).count() / 60;
    double p = std::clamp(s.battery_life_percent - drain_per_minute_ * minutes, 0.0, 100.0);
    s.battery_life_percent = uint8_t(std::lround(p));
  }
  return s;
}

// --- NetInterfaces ---

Result<std::vector<IfRow>> SimDevices::get_if_table2() {
  std::lock_guard lock(mutex_);
  if (failing_locked("GetIfTable2")) return fail("Not enough memory resources are available (os error 8)");
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loaded_at_).count();
  std::vector<IfRow> rows;
  for (const auto& a : adapters_) {
    IfRow r;
    r.interface_luid = a.luid;
    r.description = utf8_to_utf16(a.description);
    r.type = a.type;
    r.oper_status = a.up ? IfOperStatusUp : IfOperStatusDown;
    // Traffic is derived from elapsed time, not accumulated: at a down_rate of 1000, 2.5 seconds
    // add 2500 to the stored count. An adapter that is down reports just the stored count.
    r.in_octets = a.in_octets + (a.up ? uint64_t(a.down_rate * seconds) : 0);
    r.out_octets = a.out_octets + (a.up ? uint64_t(a.up_rate * seconds) : 0);
    rows.push_back(std::move(r));
  }
  return rows;
}

// --- Radios ---

Result<uint32_t> SimDevices::request_access() {
  std::lock_guard lock(mutex_);
  if (failing_locked("RequestAccessAsync")) return fail(kRpcUnavailable);
  return RadioAccessStatus_Allowed;
}

Result<std::vector<std::shared_ptr<Radio>>> SimDevices::get_radios() {
  size_t n;
  {
    std::lock_guard lock(mutex_);
    if (failing_locked("GetRadiosAsync")) return fail(kRpcUnavailable);
    n = radios_.size();
  }
  std::vector<std::shared_ptr<Radio>> out;
  // shared_from_this needs the machine to be owned by a shared_ptr already; otherwise it throws
  // std::bad_weak_ptr.
  for (size_t i = 0; i < n; ++i) out.push_back(std::make_shared<SimRadioObject>(shared_from_this(), i));
  return out;
}

Result<uint32_t> SimDevices::radio_kind(size_t index) {
  std::lock_guard lock(mutex_);
  if (failing_locked("Radio.Kind") || index >= radios_.size()) return fail(kElementNotFound);
  return radios_[index].kind;
}

Result<uint32_t> SimDevices::radio_state(size_t index) {
  std::lock_guard lock(mutex_);
  if (failing_locked("Radio.State") || index >= radios_.size()) return fail(kElementNotFound);
  return radios_[index].on ? RadioState_On : RadioState_Off;
}

// A refusal is a successful call whose value is the radio's access status; the state and the log
// then stay as they were. Any requested state other than RadioState_On switches the radio off.
Result<uint32_t> SimDevices::radio_set_state(size_t index, uint32_t state) {
  std::lock_guard lock(mutex_);
  if (failing_locked("SetStateAsync") || index >= radios_.size()) return fail(kNotReady);
  auto& r = radios_[index];
  if (r.access != RadioAccessStatus_Allowed) return r.access;
  r.on = state == RadioState_On;
  log_locked(fmt::format("SetStateAsync {} {} {}", index, r.kind, r.on ? "on" : "off"));
  // A Wi-Fi radio switched off drops its connection.
  if (r.kind == RadioKind_WiFi && !radio_on_locked(RadioKind_WiFi)) wifi_.connected.reset();
  return RadioAccessStatus_Allowed;
}

// --- Bluetooth ---

Result<std::string> SimDevices::device_selector_from_pairing_state(bool paired) {
  std::lock_guard lock(mutex_);
  if (failing_locked("GetDeviceSelectorFromPairingState")) return fail(kRpcUnavailable);
  // fmt turns the doubled braces into single ones, so the identifier ends up in one pair of
  // braces.
  return fmt::format("System.Devices.Aep.ProtocolId:=\"{{e0cbf06c-cd8b-4647-bb8a-263b43f0f974}}\" AND "
                     "System.Devices.Aep.IsPaired:={}",
                     paired ? "System.StructuredQueryType.Boolean#True" : "System.StructuredQueryType.Boolean#False");
}

// The selector is ignored, so paired and unpaired queries list the same devices. Failures come at
// two levels: "FindAllAsync" fails the whole query, while "DeviceInformation " plus an id puts an
// error in that device's place and the rest are still listed.
Result<std::vector<Result<DeviceInformationEntry>>> SimDevices::find_all(const std::string&) {
  std::lock_guard lock(mutex_);
  if (failing_locked("FindAllAsync")) return fail(kRpcUnavailable);
  std::vector<Result<DeviceInformationEntry>> out;
  for (const auto& d : bluetooth_) {
    if (failing_locked("DeviceInformation " + d.id)) {
      out.push_back(fail(kElementNotFound));
      continue;
    }
    out.push_back(DeviceInformationEntry{d.name, d.id});
  }
  return out;
}

// The result points into bluetooth_, so use it only while the mutex is held; set_bluetooth
// replaces that list.
const SimBluetoothDevice* SimDevices::device_locked(const std::string& id) const {
  for (const auto& d : bluetooth_)
    if (d.id == id) return &d;
  return nullptr;
}

Result<std::shared_ptr<BluetoothDevice>> SimDevices::from_id(const std::string& id) {
  {
    std::lock_guard lock(mutex_);
    if (failing_locked("FromIdAsync") || !device_locked(id)) return fail(kElementNotFound);
  }
  return std::make_shared<SimBluetoothObject>(shared_from_this(), id);
}

// The radio masks the device's own flag without changing it: a connected device reads as
// disconnected while the radio is off and as connected once it is on again. A machine with no
// radios listed at all counts as switched on, so a Bluetooth setup works without adding one.
Result<uint32_t> SimDevices::device_connection_status(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto* d = device_locked(id);
  if (failing_locked("ConnectionStatus") || !d) return fail(kElementNotFound);
  // With the radio off nothing is connected.
  bool on = radios_.empty() || radio_on_locked(RadioKind_Bluetooth);
  return d->connected && on ? BluetoothConnectionStatus_Connected : BluetoothConnectionStatus_Disconnected;
}

Result<uint32_t> SimDevices::device_major_class(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto* d = device_locked(id);
  if (failing_locked("ClassOfDevice") || !d) return fail(kElementNotFound);
  return d->major_class;
}

// A device without an address fails exactly like an unknown id.
Result<uint64_t> SimDevices::device_address(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto* d = device_locked(id);
  if (failing_locked("BluetoothAddress") || !d || !d->address) return fail(kElementNotFound);
  return *d->address;
}

// Ids come out sorted, in the map's order, not in the order of registration.
std::vector<std::string> SimDevices::watched_bluetooth() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [id, handlers] : handlers_)
    if (!handlers.empty()) out.push_back(id);
  return out;
}

// The device must exist when the handler is added. Handlers are stored by id apart from the device
// list, so they outlive set_bluetooth and still run if the new list has the same id.
Status SimDevices::device_add_handler(const std::string& id, std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  if (failing_locked("ConnectionStatusChanged") || !device_locked(id)) return fail(kRpcUnavailable);
  handlers_[id].push_back(std::move(handler));
  return ok();
}

// --- DisplayBrightness ---

std::vector<Hmonitor> SimDevices::enum_display_monitors() {
  std::lock_guard lock(mutex_);
  std::vector<Hmonitor> out;
  // A handle is the display's index plus one, which keeps 0 free to mean an invalid handle; the
  // lookups below subtract the one again.
  for (size_t i = 0; i < ddc_.size(); ++i) out.push_back(Hmonitor(i + 1));
  return out;
}

Result<uint32_t> SimDevices::number_of_physical_monitors(Hmonitor monitor) {
  std::lock_guard lock(mutex_);
  if (failing_locked("GetNumberOfPhysicalMonitorsFromHMONITOR") || monitor == 0 || monitor > ddc_.size())
    return fail("The parameter is incorrect. (os error 87)");
  return uint32_t(ddc_[monitor - 1].size());
}

// The count must equal the display's number of physical monitors, as number_of_physical_monitors
// reports it; a smaller or larger one is refused.
Result<std::vector<PhysicalMonitor>> SimDevices::physical_monitors(Hmonitor monitor, uint32_t count) {
  std::lock_guard lock(mutex_);
  if (failing_locked("GetPhysicalMonitorsFromHMONITOR") || monitor == 0 || monitor > ddc_.size() ||
      count != ddc_[monitor - 1].size())
    return fail("The parameter is incorrect. (os error 87)");
  std::vector<PhysicalMonitor> out;
  for (size_t i = 0; i < count; ++i) {
    // Handles only go up and are not reused, so a destroyed one stays invalid. Opening a display
    // with two monitors first gives 100 and 101, and opening it again gives 102 and 103.
    auto h = next_physical_++;
    physical_[h] = {monitor - 1, i};
    out.push_back({h, utf8_to_utf16(ddc_[monitor - 1][i].description)});
  }
  // Counts arrays, not monitors: one per successful call, to be matched by one
  // destroy_physical_monitors call.
  ++open_arrays_;
  return out;
}

Result<MonitorBrightness> SimDevices::get_monitor_brightness(PhysicalMonitorHandle monitor) {
  std::lock_guard lock(mutex_);
  auto it = physical_.find(monitor);
  if (it == physical_.end()) return fail("The handle is invalid. (os error 6)");
  const auto& m = ddc_[it->second.first][it->second.second];
  if (!m.answers) return fail("An error occurred while transmitting data to the device on the I2C bus. (os error 3223725447)");
  return MonitorBrightness{m.minimum, m.current, m.maximum};
}

// Reading and writing are switched separately, so a monitor may answer get_monitor_brightness and
// still refuse this call. A refused write leaves the level and the log unchanged.
Status SimDevices::set_monitor_brightness(PhysicalMonitorHandle monitor, uint32_t value) {
  std::lock_guard lock(mutex_);
  auto it = physical_.find(monitor);
  if (it == physical_.end()) return fail("The handle is invalid. (os error 6)");
  auto& m = ddc_[it->second.first][it->second.second];
  if (!m.accepts) return fail("The monitor returned a DDC/CI capabilities string that did not comply with the ACCESS.bus 3.0, DDC/CI 1.1, or MCCS 2 Revision 1 specification. (os error 3223725441)");
  m.current = value;
  log_locked(fmt::format("SetMonitorBrightness {} {}", m.description, value));
  return ok();
}

void SimDevices::destroy_physical_monitors(const std::vector<PhysicalMonitor>& monitors) {
  std::lock_guard lock(mutex_);
  for (const auto& m : monitors) physical_.erase(m.handle);
  // The check keeps the unsigned count from wrapping when there is nothing left to close.
  if (open_arrays_ > 0) --open_arrays_;
}

// There is one panel, so the handle is a fixed value and the brightness calls below do not look at
// it.
Result<LcdHandle> SimDevices::open_lcd() {
  std::lock_guard lock(mutex_);
  if (!panel_.device) return fail("The system cannot find the file specified. (os error 2)");
  return LcdHandle(1);
}

Result<std::vector<uint8_t>> SimDevices::query_display_brightness(LcdHandle) {
  std::lock_guard lock(mutex_);
  if (!panel_.ioctl) return fail("The request is not supported. (os error 50)");
  std::vector<uint8_t> out{panel_.policy, panel_.ac, panel_.dc};
  // Cuts the reply short to model a driver that returns too few bytes: with reply_bytes at 2 the
  // caller gets policy and ac but no dc. Values above 3 still give 3 bytes.
  out.resize(std::min<size_t>(panel_.reply_bytes, 3));
  return out;
}

Result<std::vector<uint8_t>> SimDevices::query_supported_brightness(LcdHandle) {
  std::lock_guard lock(mutex_);
  if (!panel_.ioctl) return fail("The request is not supported. (os error 50)");
  return panel_.supported;
}

Status SimDevices::set_display_brightness(LcdHandle, std::array<uint8_t, 3> b) {
  std::lock_guard lock(mutex_);
  if (!panel_.ioctl) return fail("The request is not supported. (os error 50)");
  // The first byte is a bit mask that picks which levels to store: with both bits set both change,
  // with one set the other level is kept. The call is logged with its raw bytes either way.
  if (b[0] & DISPLAYPOLICY_AC) panel_.ac = b[1];
  if (b[0] & DISPLAYPOLICY_DC) panel_.dc = b[2];
  log_locked(fmt::format("IOCTL_VIDEO_SET_DISPLAY_BRIGHTNESS {} {} {}", b[0], b[1], b[2]));
  return ok();
}

// The fixed handle from open_lcd owns nothing, so there is nothing to release.
void SimDevices::close_lcd(LcdHandle) {}

}  // namespace tarnel::platform::sim
