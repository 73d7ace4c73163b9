/*
 * Answers Bluetooth queries from the objects BlueZ publishes on the bus. A selector goes into
 * find_all(), whose entries carry object paths, and from_id() turns such a path into a device
 * holding the properties read at that moment. Its getters answer from that snapshot without a bus
 * call, so after a change handler runs, a caller needs a new from_id() to see new values.
 * Subscriptions last until the object that made them is destroyed. The battery lookup stands apart
 * and searches the objects afresh on each call.
 */
#include "platform/linux/status/bluez_bluetooth.h"

#include <cctype>

#include <fmt/format.h>

#include "platform/linux/buses/dbus_values.h"

namespace tarnel::platform::linux_desktop {

namespace {

constexpr const char* kBluez = "org.bluez";
constexpr const char* kDevice = "org.bluez.Device1";
constexpr const char* kBattery = "org.bluez.Battery1";
constexpr const char* kPairedSelector = "bluez:paired";
constexpr const char* kAllSelector = "bluez:all";

// The major class from the class of device; a device without one (many
// Bluetooth LE devices) by its icon or its audio profiles.
std::optional<uint32_t> major_class_of(const Variant& props) {
  uint32_t cls = u32_or(props.lookup("Class"), 0);
  // The major class sits in bits 8 to 12: 0x240404 shifted by 8 is 0x2404, and the mask leaves 4,
  // audio/video. Zero counts as no class and falls through to the icon.
  if (cls != 0) return (cls >> 8) & 0x1F;
  auto icon = string_or(props.lookup("Icon"), "");
  if (icon.starts_with("audio-")) return BluetoothMajorClass_AudioVideo;
  if (icon.starts_with("input-")) return BluetoothMajorClass_Peripheral;
  for (const auto& uuid : strings_of(props.lookup("UUIDs")))
    // A2DP sink, headset, hands-free.
    if (uuid.starts_with("0000110b-") || uuid.starts_with("00001108-") || uuid.starts_with("0000111e-"))
      return BluetoothMajorClass_AudioVideo;
  return std::nullopt;
}

// Case-folded for comparison without letter case (names are UTF-8 from
// BlueZ; anything else compares as it is).
std::string folded(const std::string& s) {
  // g_utf8_casefold requires valid UTF-8, so other bytes are returned before it is called. Its
  // result is a GLib allocation, copied and then freed.
  if (!g_utf8_validate(s.data(), gssize(s.size()), nullptr)) return s;
  gchar* f = g_utf8_casefold(s.data(), gssize(s.size()));
  std::string out(f);
  g_free(f);
  return out;
}

// The alias, which a user can change, wins over the device's own name; the result is empty when
// both are missing.
std::string name_of(const Variant& props) {
  auto alias = string_or(props.lookup("Alias"), "");
  return alias.empty() ? string_or(props.lookup("Name"), "") : alias;
}

class BluezDevice : public BluetoothDevice {
 public:
  BluezDevice(std::shared_ptr<Bus> bus, std::string path, Variant props)
      : bus_(std::move(bus)), path_(std::move(path)), props_(std::move(props)) {}
  ~BluezDevice() override {
    std::lock_guard lock(mutex_);
    for (unsigned id : subscriptions_) bus_->unsubscribe(id);
  }
  Result<uint32_t> connection_status() override {
    auto connected = props_.lookup("Connected");
    // A missing property is an error, so an unknown state is not reported as disconnected.
    if (!connected) return fail(path_ + ": Connected unreadable");
    return bool_or(connected, false) ? BluetoothConnectionStatus_Connected : BluetoothConnectionStatus_Disconnected;
  }
  Result<uint32_t> major_class() override {
    if (auto major = major_class_of(props_)) return *major;
    return fail(path_ + ": device class unreadable");
  }
  Result<uint64_t> bluetooth_address() override {
    if (auto a = parse_bluez_address(string_or(props_.lookup("Address"), ""))) return *a;
    return fail(path_ + ": address unreadable");
  }
  Status add_connection_status_changed(std::function<void()> handler) override {
    // The callback captures a copy of the handler and not this object, so a late signal cannot
    // touch a destroyed device.
    unsigned id = bus_->subscribe(kBluez, "org.freedesktop.DBus.Properties", "PropertiesChanged", path_,
                                  [handler](const std::string&, const std::string&, const Variant& params) {
                                    // The signal's first value names the interface whose
                                    // properties changed and the second maps the changed ones to
                                    // their values. Changes to other interfaces on the same path,
                                    // or to other properties such as signal strength, do not reach
                                    // the handler. The handler is not told the new state.
                                    if (string_or(params.child(0), "") != kDevice) return;
                                    if (params.child(1).lookup("Connected")) handler();
                                  });
    std::lock_guard lock(mutex_);
    subscriptions_.push_back(id);
    return ok();
  }

 private:
  std::shared_ptr<Bus> bus_;
  std::string path_;
  Variant props_;
  std::mutex mutex_;
  std::vector<unsigned> subscriptions_;  // guarded by mutex_
};

}  // namespace

// Accepts exactly six pairs of hex digits, in either case, with colons at indexes 2, 5, 8, 11 and
// 14. The first pair ends up highest: 00:11:22:33:44:55 becomes 0x001122334455, so the result fits
// in 48 bits.
std::optional<uint64_t> parse_bluez_address(const std::string& text) {
  if (text.size() != 17) return std::nullopt;
  uint64_t v = 0;
  for (size_t i = 0; i < 17; ++i) {
    char c = text[i];
    if (i % 3 == 2) {
      if (c != ':') return std::nullopt;
      continue;
    }
    int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) return std::nullopt;
    v = v * 16 + uint64_t(d);
  }
  return v;
}

BluezBluetooth::~BluezBluetooth() {
  std::lock_guard lock(mutex_);
  for (unsigned id : subscriptions_) bus_->unsubscribe(id);
}

Result<std::string> BluezBluetooth::device_selector_from_pairing_state(bool paired) {
  return std::string(paired ? kPairedSelector : kAllSelector);
}

Result<std::vector<Result<DeviceInformationEntry>>> BluezBluetooth::find_all(const std::string& selector) {
  auto objects = managed_objects(*bus_, kBluez, "/", kBluezTimeoutMs);
  if (!objects) return fail(objects.error());
  // Any selector other than the paired one lists all devices, without an error for an unknown
  // string.
  bool paired_only = selector == kPairedSelector;
  std::vector<Result<DeviceInformationEntry>> out;
  for (const auto& o : *objects) {
    auto props = o.props(kDevice);
    // BlueZ also publishes objects that are not devices, such as adapters; they lack this
    // interface and are skipped.
    if (!props) continue;
    if (paired_only && !bool_or(props.lookup("Paired"), false)) continue;
    out.push_back(DeviceInformationEntry{name_of(props), o.path});
  }
  return out;
}

Result<std::shared_ptr<BluetoothDevice>> BluezBluetooth::from_id(const std::string& id) {
  auto props = bus_->get_all(kBluez, id, kDevice, kBluezTimeoutMs);
  if (!props) return fail(props.error());
  return std::shared_ptr<BluetoothDevice>(std::make_shared<BluezDevice>(bus_, id, *props));
}

Status BluezBluetooth::add_devices_changed(std::function<void()> handler) {
  auto on_change = [handler](const std::string&, const std::string&, const Variant& params) {
    // InterfacesAdded (o, a{sa{sv}}) or InterfacesRemoved (o, as): only devices matter.
    auto ifaces = params.child(1);
    bool device = false;
    // InterfacesAdded carries a dictionary keyed by interface name, InterfacesRemoved a plain list
    // of names. g_variant_lookup_value works only on a dictionary, hence the type check; the loop
    // below covers the list.
    if (ifaces.is(G_VARIANT_TYPE("a{sa{sv}}"))) {
      Variant props = Variant::adopt(g_variant_lookup_value(ifaces.get(), kDevice, nullptr));
      device = bool(props);
    }
    for (const auto& name : strings_of(ifaces)) device |= name == kDevice;
    if (device) handler();
  };
  unsigned added = bus_->subscribe(kBluez, "org.freedesktop.DBus.ObjectManager", "InterfacesAdded", "", on_change);
  unsigned removed = bus_->subscribe(kBluez, "org.freedesktop.DBus.ObjectManager", "InterfacesRemoved", "", on_change);
  std::lock_guard lock(mutex_);
  subscriptions_.push_back(added);
  subscriptions_.push_back(removed);
  return ok();
}

// A level is optional information here: a failed bus call gives none, just like a headset that
// reports no battery.
Result<std::optional<uint32_t>> BluezHeadsetBattery::level(const std::string& name, const std::string& address) {
  auto objects = managed_objects(*bus_, kBluez, "/", kBluezTimeoutMs);
  if (!objects) return std::optional<uint32_t>();
  auto battery_of = [](const ManagedObject& o) -> std::optional<uint32_t> {
    auto battery = o.props(kBattery);
    if (!battery) return std::nullopt;
    // The default of 255 lies outside the percentage range, so a missing value is dropped by the
    // same check as one above 100.
    uint32_t level = u32_or(battery.lookup("Percentage"), 255);
    if (level > 100) return std::nullopt;
    return level;
  };
  // By address first (in either letter case), then by the name as a prefix
  // in any letter case, as the Windows query's -like compares.
  std::string wanted = address;
  for (auto& c : wanted) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const auto& o : *objects) {
    auto props = o.props(kDevice);
    if (!props) continue;
    auto a = parse_bluez_address(string_or(props.lookup("Address"), ""));
    // The address is compared as twelve uppercase hex digits without separators, zero-padded:
    // 0x001122334455 is written 001122334455. A wanted address containing colons therefore matches
    // no device here and leaves the search to the name.
    if (a && !address.empty() && fmt::format("{:012X}", *a) == wanted)
      if (auto level = battery_of(o)) return level;
  }
  // An empty prefix would match every device and return the first battery found, whoever it
  // belongs to.
  if (!name.empty()) {
    std::string prefix = folded(name);
    for (const auto& o : *objects) {
      auto props = o.props(kDevice);
      if (props && folded(name_of(props)).starts_with(prefix))
        if (auto level = battery_of(o)) return level;
    }
  }
  return std::optional<uint32_t>();
}

}  // namespace tarnel::platform::linux_desktop
