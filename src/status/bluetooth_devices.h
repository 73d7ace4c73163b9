#pragma once
// The paired Bluetooth devices of `bluetooth_list` and `system_radios`, and
// the Windows settings pages of `system_open_page`.
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/process_runner.h"
#include "common/result.h"
#include "platform/bluetooth.h"
#include "platform/desktop_pages.h"

namespace tarnel::status {

struct BluetoothDeviceEntry {
  std::string id;
  std::string name;
  bool connected = false;
  bool operator==(const BluetoothDeviceEntry&) const = default;
  nlohmann::ordered_json to_json() const;
};

// One paired device entry with a name that is not blank and an id, and its
// device object (an error when it could not be created).
struct PairedEntry {
  std::string id;
  std::string name;  // untrimmed
  Result<std::shared_ptr<platform::BluetoothDevice>> device;
};

// The paired entries in the system's order; an entry that cannot be
// fetched, has a blank name or no id is skipped.
Result<std::vector<PairedEntry>> paired_entries(platform::Bluetooth& bluetooth);

// Paired devices with a name that is not blank, connected first, then by
// name bytes. A device whose connection cannot be read counts as not
// connected; an entry that cannot be fetched or has no id is skipped.
Result<std::vector<BluetoothDeviceEntry>> query_bluetooth_devices(platform::Bluetooth& bluetooth);

nlohmann::ordered_json bluetooth_list_json(const std::vector<BluetoothDeviceEntry>& devices);

// "wifi" or "bluetooth" (exactly) -> the page; none for anything else.
std::optional<platform::DesktopPage> settings_page_named(std::string_view page);
// "Halaman tidak dikenal: <page>" for an unknown page, before anything starts.
Status system_open_page(platform::DesktopPages& pages, std::string_view page);

}  // namespace tarnel::status
