/*
 * Turns the system's paired Bluetooth entries into a sorted list ready for JSON, and maps page
 * names to settings pages. The search result is first filtered into entries that still carry their
 * device object, then reduced to a connected flag per device. A failed selector or search ends the
 * query with its error, whereas a faulty single entry only drops out.
 */
#include "status/bluetooth_devices.h"

#include <algorithm>

#include "status/program_text.h"

namespace tarnel::status {

nlohmann::ordered_json BluetoothDeviceEntry::to_json() const {
  return {{"id", id}, {"name", name}, {"connected", connected}};
}

Result<std::vector<PairedEntry>> paired_entries(platform::Bluetooth& bluetooth) {
  auto selector = bluetooth.device_selector_from_pairing_state(true);
  if (!selector) return fail(selector.error());
  auto entries = bluetooth.find_all(*selector);
  if (!entries) return fail(entries.error());
  std::vector<PairedEntry> out;
  for (const auto& entry : *entries) {
    if (!entry) continue;
    std::string name = entry->name.value_or("");
    // Trimming serves the blank test alone; the stored name keeps its outer spaces.
    if (trim_space(name).empty() || !entry->id) continue;
    // A failed from_id is stored as the entry's device error, so the device is still listed.
    out.push_back({*entry->id, std::move(name), bluetooth.from_id(*entry->id)});
  }
  return out;
}

Result<std::vector<BluetoothDeviceEntry>> query_bluetooth_devices(platform::Bluetooth& bluetooth) {
  auto entries = paired_entries(bluetooth);
  if (!entries) return fail(entries.error());
  std::vector<BluetoothDeviceEntry> out;
  for (auto& e : *entries) {
    bool connected = false;
    if (e.device) {
      auto status = (*e.device)->connection_status();
      connected = status && *status == platform::BluetoothConnectionStatus_Connected;
    }
    out.push_back({std::move(e.id), std::move(e.name), connected});
  }
  // The stable sort leaves devices with the same flag and name, such as two of one model, in the
  // system's order.
  std::stable_sort(out.begin(), out.end(), [](const BluetoothDeviceEntry& a, const BluetoothDeviceEntry& b) {
    if (a.connected != b.connected) return a.connected;
    return a.name < b.name;
  });
  return out;
}

nlohmann::ordered_json bluetooth_list_json(const std::vector<BluetoothDeviceEntry>& devices) {
  auto out = nlohmann::ordered_json::array();
  for (const auto& d : devices) out.push_back(d.to_json());
  return out;
}

std::optional<platform::DesktopPage> settings_page_named(std::string_view page) {
  if (page == "wifi") return platform::DesktopPage::Wifi;
  if (page == "bluetooth") return platform::DesktopPage::Bluetooth;
  return std::nullopt;
}

Status system_open_page(platform::DesktopPages& pages, std::string_view page) {
  auto named = settings_page_named(page);
  if (!named) return fail("Halaman tidak dikenal: " + std::string(page));
  return pages.open(*named);
}

}  // namespace tarnel::status
