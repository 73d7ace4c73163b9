/*
 * Reads D-Bus Variants into plain C++ values, checking the type before a GLib getter runs. The
 * scalar readers unbox first and return the caller's fallback on a mismatch, while the list and
 * byte readers return something empty, so none of them reports an error. managed_objects() makes a
 * bus call of its own and does report failure; ManagedObject::props() then searches what it
 * collected.
 */
#include "platform/linux/buses/dbus_values.h"

#include <algorithm>

namespace tarnel::platform::linux_desktop {

bool bool_or(const Variant& v, bool fallback) {
  auto u = v.unboxed();
  return u.is(G_VARIANT_TYPE_BOOLEAN) ? g_variant_get_boolean(u.get()) : fallback;
}

uint32_t u32_or(const Variant& v, uint32_t fallback) {
  auto u = v.unboxed();
  if (u.is(G_VARIANT_TYPE_UINT32)) return g_variant_get_uint32(u.get());
  if (u.is(G_VARIANT_TYPE_BYTE)) return g_variant_get_byte(u.get());
  if (u.is(G_VARIANT_TYPE_UINT16)) return g_variant_get_uint16(u.get());
  // A negative value becomes 0 instead of wrapping: -5 reads as 0, not 4294967291.
  if (u.is(G_VARIANT_TYPE_INT32)) return uint32_t(std::max<int32_t>(0, g_variant_get_int32(u.get())));
  return fallback;
}

double double_or(const Variant& v, double fallback) {
  auto u = v.unboxed();
  return u.is(G_VARIANT_TYPE_DOUBLE) ? g_variant_get_double(u.get()) : fallback;
}

std::string string_or(const Variant& v, const std::string& fallback) {
  auto u = v.unboxed();
  if (u.is(G_VARIANT_TYPE_STRING) || u.is(G_VARIANT_TYPE_OBJECT_PATH)) return g_variant_get_string(u.get(), nullptr);
  return fallback;
}

std::vector<std::string> strings_of(const Variant& v) {
  auto u = v.unboxed();
  std::vector<std::string> out;
  if (!u.is(G_VARIANT_TYPE("as")) && !u.is(G_VARIANT_TYPE("ao"))) return out;
  // Bounds the copying by our limit, not by the length the peer chose; entries past it are dropped
  // silently.
  size_t n = std::min<size_t>(g_variant_n_children(u.get()), kMaxListedStrings);
  for (size_t i = 0; i < n; ++i) out.push_back(string_or(u.child(i), ""));
  return out;
}

std::string bytes_text(const Variant& v) {
  auto u = v.unboxed();
  if (!u.is(G_VARIANT_TYPE_BYTESTRING)) return "";
  gsize n = 0;
  // The array carries no terminator, so its length goes along to g_utf8_make_valid; an empty array
  // may give a null pointer.
  auto* data = static_cast<const char*>(g_variant_get_fixed_array(u.get(), &n, 1));
  gchar* valid = g_utf8_make_valid(data ? data : "", gssize(n));
  std::string out(valid);
  g_free(valid);
  return out;
}

Variant ManagedObject::props(const std::string& iface) const {
  for (const auto& [name, props] : interfaces)
    if (name == iface) return props;
  return {};
}

Result<std::vector<ManagedObject>> managed_objects(Bus& bus, const std::string& name, const std::string& path,
                                                  int timeout_ms) {
  auto reply = bus.call(name, path, "org.freedesktop.DBus.ObjectManager", "GetManagedObjects", nullptr, timeout_ms);
  if (!reply) return fail(reply.error());
  // Checked once for the whole nested type, so the child() reads below need no checks of their
  // own.
  if (!reply->is(G_VARIANT_TYPE("(a{oa{sa{sv}}})"))) return fail("GetManagedObjects: unexpected reply");
  auto objects = reply->child(0);
  std::vector<ManagedObject> out;
  size_t n = g_variant_n_children(objects.get());
  for (size_t i = 0; i < n; ++i) {
    auto entry = objects.child(i);
    ManagedObject o{string_or(entry.child(0), ""), {}};
    auto ifaces = entry.child(1);
    size_t m = g_variant_n_children(ifaces.get());
    for (size_t j = 0; j < m; ++j) {
      auto iface = ifaces.child(j);
      o.interfaces.emplace_back(string_or(iface.child(0), ""), iface.child(1));
    }
    out.push_back(std::move(o));
  }
  return out;
}

std::string utf8_prefix(std::string text, size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // Steps back while the first byte to be cut is a continuation byte (10xxxxxx). "aé" is 61 C3 A9:
  // with max_bytes 2, A9 moves end to 1, C3 stops it, and "a" is left.
  size_t end = max_bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

}  // namespace tarnel::platform::linux_desktop
