#pragma once
// Typed reads of D-Bus values, each with a fallback for a missing or
// mistyped value (a service may omit a property or change its type).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/buses/dbus.h"

namespace tarnel::platform::linux_desktop {

bool bool_or(const Variant& v, bool fallback);
uint32_t u32_or(const Variant& v, uint32_t fallback);  // also reads y, q, i
double double_or(const Variant& v, double fallback);
std::string string_or(const Variant& v, const std::string& fallback);  // s or o
// The first kMaxListedStrings of an as or ao: a service lists far fewer
// (devices, access points, UUIDs).
inline constexpr size_t kMaxListedStrings = 4096;
std::vector<std::string> strings_of(const Variant& v);
// An "ay" as text (an SSID): invalid UTF-8 is replaced.
std::string bytes_text(const Variant& v);
// At most `max_bytes` of a UTF-8 text (GDBus hands over valid UTF-8), cut
// at a character boundary: a service's text is bounded where it is read.
std::string utf8_prefix(std::string text, size_t max_bytes);

// One object of GetManagedObjects: its path and interface -> a{sv}.
struct ManagedObject {
  std::string path;
  std::vector<std::pair<std::string, Variant>> interfaces;
  // The properties of `iface`, or empty when the object lacks it.
  Variant props(const std::string& iface) const;
};
// org.freedesktop.DBus.ObjectManager.GetManagedObjects of `name` at `path`.
Result<std::vector<ManagedObject>> managed_objects(Bus& bus, const std::string& name, const std::string& path,
                                                  int timeout_ms);

}  // namespace tarnel::platform::linux_desktop
