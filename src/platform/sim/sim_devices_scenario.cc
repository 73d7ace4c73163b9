// A scenario's "devices" object:
//
// {
//   "power": {"acLine": 1, "batteryFlag": 8, "percent": 80, "drainPerMinute": 0.5},
//   "adapters": [{"luid": 1, "description": "Intel(R) Wi-Fi 6 AX201", "type": 71, "up": true,
//                 "in": 0, "out": 0, "downRate": 250000, "upRate": 40000}],
//   "radios": [{"kind": 1, "on": true, "access": 1}],
//   "wifi": {"language": "en", "networks": [{"ssid": "Rumah", "signals": [92, 40]}],
//            "profiles": ["Rumah"], "connected": "Rumah"},
//   "bluetooth": [{"id": "BTHENUM#1", "name": "Buds", "class": 4, "address": "1A2B3C4D5E6F",
//                  "connected": false, "battery": 80}],
//   "ddc": [[{"name": "DELL U2720Q", "min": 0, "current": 50, "max": 100}]],
//   "panel": {"device": true, "ioctl": true, "policy": 1, "ac": 70, "dc": 50,
//             "supported": [0, 25, 50, 75, 100], "wmi": false, "wmiLevel": 0},
//   "powercfg": {"ac": 0, "dc": 20} | null (missing),
//   "timeline": [{"afterMs": 3000, "bluetooth": {"id": "BTHENUM#1", "connected": true}},
//                {"afterMs": 5000, "power": {...}}, {"afterMs": 6000, "adapter": {"luid": 1, "up": false}}]
// }
// The timeline runs on the real clock from the moment the devices are loaded.
#include <algorithm>
#include <cstdio>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/sim/sim_devices.h"

namespace tarnel::platform::sim {

using nlohmann::json;

namespace {

// Also serves timeline changes, where left-out fields are not merged with the current ones:
// {"percent": 30} alone sets the AC line to 1 and the flag to no battery. A left-out percent
// becomes 255, which Windows uses for an unknown charge.
SystemPowerStatus read_power(const json& p) {
  return SystemPowerStatus{p.value("acLine", uint8_t(1)), p.value("batteryFlag", uint8_t(BATTERY_FLAG_NO_BATTERY)),
                           p.value("percent", uint8_t(255))};
}

SimAdapter read_adapter(const json& a) {
  SimAdapter s;
  // The only required field. Without it at() throws a json::exception, which load() turns into a
  // failed Status.
  s.luid = a.at("luid").get<uint64_t>();
  s.description = a.value("description", "");
  s.type = a.value("type", IF_TYPE_ETHERNET_CSMACD);
  s.up = a.value("up", true);
  s.in_octets = a.value("in", uint64_t(0));
  s.out_octets = a.value("out", uint64_t(0));
  s.down_rate = a.value("downRate", 0.0);
  s.up_rate = a.value("upRate", 0.0);
  return s;
}

Result<uint64_t> read_address(const json& v) {
  auto text = v.get<std::string>();
  // Both checks come before std::stoull because its exceptions are not json::exceptions, so load()
  // would not catch them. Twelve hexadecimal digits are 48 bits, which always fit in the result;
  // "1a2b" gives 0x1a2b.
  if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return fail("bluetooth address: expected up to 12 hexadecimal digits");
  return std::stoull(text, nullptr, 16);
}

}  // namespace

// Adapters, radios, Bluetooth devices and DDC displays are replaced even when their key is
// missing, then by an empty list. Power, Wi-Fi, panel and power scheme are touched only when their
// key is present. Each section is stored as soon as it is read, so a failure further down does not
// undo the ones before it.
Status SimDevices::load(const json& d) {
  if (!d.is_object()) return fail("devices: expected an object");
  try {
    if (d.contains("power")) set_power(read_power(d["power"]), d["power"].value("drainPerMinute", 0.0));
    std::vector<SimAdapter> adapters;
    for (const auto& a : d.value("adapters", json::array())) adapters.push_back(read_adapter(a));
    set_adapters(std::move(adapters));
    std::vector<SimRadio> radios;
    for (const auto& r : d.value("radios", json::array()))
      radios.push_back({r.at("kind").get<uint32_t>(), r.value("on", true), r.value("access", RadioAccessStatus_Allowed)});
    set_radios(std::move(radios));
    if (d.contains("wifi")) {
      const auto& w = d["wifi"];
      SimWifi wifi;
      wifi.language = w.value("language", "en");
      // A network without "signals" gets a single signal of 80.
      for (const auto& n : w.value("networks", json::array()))
        wifi.networks.push_back({n.at("ssid").get<std::string>(), n.value("signals", std::vector<uint8_t>{80})});
      wifi.profiles = w.value("profiles", std::vector<std::string>{});
      if (w.contains("connected") && w["connected"].is_string()) wifi.connected = w["connected"].get<std::string>();
      set_wifi(std::move(wifi));
    }
    std::vector<SimBluetoothDevice> devices;
    for (const auto& b : d.value("bluetooth", json::array())) {
      SimBluetoothDevice s;
      s.id = b.at("id").get<std::string>();
      s.name = b.value("name", "");
      s.major_class = b.value("class", BluetoothMajorClass_AudioVideo);
      if (b.contains("address")) {
        auto a = read_address(b["address"]);
        // The device's id is put in front of the reason, so the message shows which entry of the
        // list is wrong.
        if (!a) return fail(fmt::format("devices.bluetooth {}: {}", s.id, a.error()));
        s.address = *a;
      }
      s.connected = b.value("connected", false);
      // A null or non-integer battery is passed over like a missing one, and the field keeps its
      // initial value.
      if (b.contains("battery") && b["battery"].is_number_integer()) s.battery = b["battery"].get<int>();
      devices.push_back(std::move(s));
    }
    set_bluetooth(std::move(devices));
    std::vector<std::vector<SimDdcMonitor>> ddc;
    // The outer array has one entry per display and the inner one its physical monitors, so [[]]
    // is one display with no physical monitor.
    for (const auto& display : d.value("ddc", json::array())) {
      std::vector<SimDdcMonitor> physical;
      for (const auto& m : display)
        physical.push_back({m.value("name", ""), m.value("answers", true), m.value("min", 0u), m.value("current", 50u),
                            m.value("max", 100u), m.value("accepts", true)});
      ddc.push_back(std::move(physical));
    }
    set_ddc(std::move(ddc));
    if (d.contains("panel")) {
      const auto& p = d["panel"];
      SimPanel panel;
      panel.device = p.value("device", true);
      panel.ioctl = p.value("ioctl", true);
      panel.policy = p.value("policy", DISPLAYPOLICY_AC);
      panel.ac = p.value("ac", uint8_t(0));
      panel.dc = p.value("dc", uint8_t(0));
      panel.supported = p.value("supported", std::vector<uint8_t>{});
      panel.wmi = p.value("wmi", false);
      panel.wmi_level = p.value("wmiLevel", 0u);
      set_panel(std::move(panel));
    }
    // Three cases: no key leaves the scheme as it was, null removes it, and an object sets it,
    // with 0 for a missing "ac" and 20 for a missing "dc".
    if (d.contains("powercfg")) {
      const auto& p = d["powercfg"];
      if (p.is_null()) set_power_scheme(std::nullopt);
      else set_power_scheme(SimPowerScheme{p.value("ac", 0u), p.value("dc", 20u), std::nullopt});
    }
    // The timeline keeps pointers into this copy, so it must stay alive and unmodified for as long
    // as timeline_ is used. The caller's document may go away after load().
    timeline_json_ = std::make_unique<json>(d.value("timeline", json::array()));
    for (auto& t : *timeline_json_) {
      if (!t.is_object()) return fail("devices.timeline: expected objects");
      timeline_.push_back({std::chrono::milliseconds(t.value("afterMs", 0)), &t});
    }
  } catch (const json::exception& e) {
    return fail(fmt::format("devices: {}", e.what()));
  }
  // The stable sort keeps changes with equal times in the order of the file, so a scenario can
  // rely on the first of two "afterMs": 0 entries being applied first.
  std::stable_sort(timeline_.begin(), timeline_.end(),
                   [](const TimedChange& a, const TimedChange& b) { return a.after < b.after; });
  // Started last, because run_timeline() reads timeline_ without a lock and needs it complete and
  // sorted.
  if (!timeline_.empty()) timeline_thread_ = std::jthread([this](std::stop_token stop) { run_timeline(stop); });
  return ok();
}

Status SimDevices::apply_change(const json& c) {
  if (!c.is_object()) return fail("devices change: expected an object");
  // "afterMs" is accepted but not used here, since run_timeline() passes timeline entries whole.
  for (const auto& [key, value] : c.items())
    if (key != "afterMs" && key != "power" && key != "adapter" && key != "radio" && key != "wifi" && key != "bluetooth")
      return fail(fmt::format("devices change: unknown key {}", key));
  try {
    // The device is looked up before anything is altered, though it is connected last. A change
    // with a valid "power" and an unknown Bluetooth id therefore fails with the power untouched.
    if (c.contains("bluetooth")) {
      std::lock_guard lock(mutex_);
      auto id = c["bluetooth"].at("id").get<std::string>();
      if (!device_locked(id)) return fail(fmt::format("devices change: no Bluetooth device {}", id));
    }
    if (c.contains("power")) {
      std::lock_guard lock(mutex_);
      // Charge, drain rate and starting time are replaced under one lock, so that code holding
      // mutex_ never meets a new charge with an old time. A change without "drainPerMinute" sets
      // the drain to 0.
      power_ = read_power(c["power"]);
      drain_per_minute_ = c["power"].value("drainPerMinute", 0.0);
      loaded_at_ = std::chrono::steady_clock::now();
    }
    if (c.contains("adapter")) {
      auto a = c["adapter"];
      // A change without "up" leaves the adapter's state as it is.
      edit_adapter(a.at("luid").get<uint64_t>(), [&](SimAdapter& s) { s.up = a.value("up", s.up); });
    }
    if (c.contains("radio")) {
      std::lock_guard lock(mutex_);
      auto r = c["radio"];
      // Switches every radio of the given kind. If there is none, nothing happens and no error is
      // reported.
      for (auto& s : radios_)
        if (s.kind == r.at("kind").get<uint32_t>()) s.on = r.value("on", s.on);
    }
    if (c.contains("wifi")) {
      std::lock_guard lock(mutex_);
      auto w = c["wifi"];
      if (w.contains("connected")) {
        // Null, or any other value that is not a string, disconnects; leaving the key out keeps
        // the current connection.
        if (w["connected"].is_string()) wifi_.connected = w["connected"].get<std::string>();
        else wifi_.connected.reset();
      }
    }
    if (c.contains("bluetooth")) {
      auto b = c["bluetooth"];
      // Here "connected" defaults to true, unlike in load(), so {"id": "b"} alone connects the
      // device. The lock from the lookup above has long been released.
      set_bluetooth_connected(b.at("id").get<std::string>(), b.value("connected", true));
    }
  } catch (const json::exception& e) {
    return fail(e.what());
  }
  return ok();
}

void SimDevices::run_timeline(std::stop_token stop) {
  // Every wait is measured from this one moment, so time spent applying a change does not push
  // back the later ones: entries at 3000 and 5000 ms stay 2000 ms apart.
  auto start = std::chrono::steady_clock::now();
  for (const auto& t : timeline_) {
    std::unique_lock lock(timeline_mutex_);
    // The predicate is always false, so notifications do not end the wait early, and the call
    // returns false both at the deadline and on a stop request. The check on the next line is what
    // tells the two apart.
    if (timeline_wake_.wait_until(lock, stop, start + t.after, [] { return false; })) return;
    if (stop.stop_requested()) return;
    // Released first so that the change, and any handlers it runs, do not execute under
    // timeline_mutex_.
    lock.unlock();
    // A failed change is reported and skipped; the later ones still run.
    if (auto s = apply_change(*t.change); !s) std::fprintf(stderr, "[sim] devices.timeline: %s\n", s.error().c_str());
  }
}

}  // namespace tarnel::platform::sim
