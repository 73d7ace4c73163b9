/*
 * Lists the machine's radios and lets a caller read and switch them, choosing for each kind
 * between a D-Bus service and the kernel's rfkill switches. get_radios asks NetworkManager and
 * BlueZ first, and whether those two questions succeed decides which rfkill entries are added
 * after them. The radio objects it returns share the bus or carry the rfkill root, and ask again
 * at each state() call instead of keeping a cached state.
 */
#include "platform/linux/status/linux_radios.h"

#include "platform/linux/buses/dbus_values.h"
#include "platform/linux/status/nm_wifi.h"
#include "platform/linux/status/rfkill.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr const char* kBluezService = "org.bluez";
constexpr const char* kAdapter = "org.bluez.Adapter1";

// A refusal comes back as a value, not as an error: the caller sees a successful Result holding
// DeniedBySystem. Other failures, such as a timeout, stay errors with their text.
Result<uint32_t> after_set(const Status& set) {
  if (set) return RadioAccessStatus_Allowed;
  if (auto refused = refusal_of(set.error())) return *refused;
  return fail(set.error());
}

class NmWifiRadio : public Radio {
 public:
  explicit NmWifiRadio(std::shared_ptr<Bus> bus) : bus_(std::move(bus)) {}
  Result<uint32_t> kind() override { return RadioKind_WiFi; }
  Result<uint32_t> state() override {
    auto enabled = bus_->get_property(kNmName, kNmPath, kNmName, "WirelessEnabled", kRadioTimeoutMs);
    if (!enabled) return fail(enabled.error());
    auto hardware = bus_->get_property(kNmName, kNmPath, kNmName, "WirelessHardwareEnabled", kRadioTimeoutMs);
    // WirelessEnabled must be readable, but an unreadable WirelessHardwareEnabled counts as true
    // and cannot turn the answer to Off. Enabled true with hardware false gives Off.
    bool on = bool_or(*enabled, false) && (!hardware || bool_or(*hardware, true));
    return on ? RadioState_On : RadioState_Off;
  }
  Result<uint32_t> set_state(uint32_t state) override {
    return after_set(bus_->set_property(kNmName, kNmPath, kNmName, "WirelessEnabled",
                                        g_variant_new_boolean(state == RadioState_On), kRadioTimeoutMs));
  }

 private:
  std::shared_ptr<Bus> bus_;
};

class BluezAdapterRadio : public Radio {
 public:
  BluezAdapterRadio(std::shared_ptr<Bus> bus, std::string path) : bus_(std::move(bus)), path_(std::move(path)) {}
  Result<uint32_t> kind() override { return RadioKind_Bluetooth; }
  Result<uint32_t> state() override {
    auto powered = bus_->get_property(kBluezService, path_, kAdapter, "Powered", kRadioTimeoutMs);
    if (!powered) return fail(powered.error());
    return bool_or(*powered, false) ? RadioState_On : RadioState_Off;
  }
  Result<uint32_t> set_state(uint32_t state) override {
    return after_set(bus_->set_property(kBluezService, path_, kAdapter, "Powered",
                                        g_variant_new_boolean(state == RadioState_On), kRadioTimeoutMs));
  }

 private:
  std::shared_ptr<Bus> bus_;
  std::string path_;
};

class RfkillRadio : public Radio {
 public:
  RfkillRadio(std::filesystem::path root, uint32_t index, uint32_t kind)
      : root_(std::move(root)), index_(index), kind_(kind) {}
  Result<uint32_t> kind() override { return kind_; }
  Result<uint32_t> state() override {
    // The switches are read anew because one can vanish with its device. The stored index then
    // matches no entry, and the call fails rather than answering Off.
    for (const auto& e : read_rfkill(root_))
      if (e.index == index_) return e.on() ? RadioState_On : RadioState_Off;
    return fail("rfkill" + std::to_string(index_) + " is gone");
  }
  Result<uint32_t> set_state(uint32_t state) override {
    auto w = write_rfkill(root_, index_, state != RadioState_On);
    if (w.refusal == RfkillRefusal::Denied) return RadioAccessStatus_DeniedBySystem;
    if (w.refusal == RfkillRefusal::Failed) return fail(w.error);
    return RadioAccessStatus_Allowed;
  }

 private:
  std::filesystem::path root_;
  uint32_t index_;
  uint32_t kind_;
};

}  // namespace

// Matches parts of the text, so a longer name such as org.freedesktop.DBus.Error.AccessDenied is
// caught by "AccessDenied".
std::optional<uint32_t> refusal_of(const std::string& dbus_error) {
  for (const char* denied : {"AccessDenied", "PermissionDenied", "NotAuthorized", "org.bluez.Error.NotPermitted"})
    if (dbus_error.find(denied) != std::string::npos) return RadioAccessStatus_DeniedBySystem;
  return std::nullopt;
}

Result<std::vector<std::shared_ptr<Radio>>> LinuxRadios::get_radios() {
  std::vector<std::shared_ptr<Radio>> out;
  auto wifi = nm_wifi_devices(*bus_);
  // True when NetworkManager answered, even with an empty list, so an answer without Wi-Fi devices
  // still keeps the wlan switches out below.
  bool nm = bool(wifi);
  if (nm && !wifi->empty()) out.push_back(std::make_shared<NmWifiRadio>(bus_));
  auto objects = managed_objects(*bus_, kBluezService, "/", kRadioTimeoutMs);
  if (objects)
    for (const auto& o : *objects)
      if (o.props(kAdapter)) out.push_back(std::make_shared<BluezAdapterRadio>(bus_, o.path));
  // With NetworkManager silent, BlueZ answering and switches 0 wlan, 1 bluetooth and 2 wwan, this
  // adds 0 and 2. Adding 1 as well would list the same Bluetooth adapter twice.
  for (const auto& e : read_rfkill(root_)) {
    if (e.type == "wwan") out.push_back(std::make_shared<RfkillRadio>(root_, e.index, RadioKind_MobileBroadband));
    if (e.type == "wlan" && !nm) out.push_back(std::make_shared<RfkillRadio>(root_, e.index, RadioKind_WiFi));
    if (e.type == "bluetooth" && !objects) out.push_back(std::make_shared<RfkillRadio>(root_, e.index, RadioKind_Bluetooth));
  }
  return out;
}

}  // namespace tarnel::platform::linux_desktop
