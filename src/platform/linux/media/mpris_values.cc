/*
 * Turns D-Bus values of whatever type a player chose into bounded texts, clamped times and
 * statuses. The readers check the type before taking a value out. Texts fall back to "", while
 * times and statuses fall back to nullopt, so a caller can tell an unusable value from a real
 * zero.
 */
#include "platform/linux/media/mpris_values.h"

#include <algorithm>
#include <cmath>

#include "platform/linux/buses/dbus_values.h"

namespace tarnel::platform::linux_desktop {

// Cut at a character boundary (GDBus hands over valid UTF-8).
std::string bounded(std::string s) { return utf8_prefix(std::move(s), kMaxText); }

std::string string_of(const Variant& v) {
  if (!v.is(G_VARIANT_TYPE_STRING) && !v.is(G_VARIANT_TYPE_OBJECT_PATH)) return {};
  gsize length = 0;
  const char* text = g_variant_get_string(v.get(), &length);
  // One character past the bound, so that the cut sees where it ends.
  return bounded(std::string(text, std::min<size_t>(length, kMaxText + 4)));
}

std::string artists_of(const Variant& v) {
  if (v.is(G_VARIANT_TYPE_STRING)) return string_of(v);
  if (!v.is(G_VARIANT_TYPE_STRING_ARRAY)) return {};
  std::string out;
  size_t n = std::min<size_t>(g_variant_n_children(v.get()), kMaxArtists);
  // Each entry is bounded on its own, so out can reach 4095 + 2 + 4096 = 8193 bytes before the
  // final cut. The list "A", "", "B" gives "A, B".
  for (size_t i = 0; i < n && out.size() < kMaxText; ++i) {
    std::string one = string_of(v.child(i));
    if (one.empty()) continue;
    if (!out.empty()) out += ", ";
    out += one;
  }
  return bounded(std::move(out));
}

int64_t clamped_time(int64_t us) { return std::clamp<int64_t>(us, 0, kMaxPlayerTimeUs); }

std::optional<int64_t> micros_of(const Variant& v) {
  if (v.is(G_VARIANT_TYPE_INT64)) return clamped_time(g_variant_get_int64(v.get()));
  // Lowered to the limit before the cast: 2^64 - 1 cast first would become -1 and read as 0.
  if (v.is(G_VARIANT_TYPE_UINT64))
    return clamped_time(int64_t(std::min<uint64_t>(g_variant_get_uint64(v.get()), kMaxPlayerTimeUs)));
  if (v.is(G_VARIANT_TYPE_INT32)) return clamped_time(g_variant_get_int32(v.get()));
  if (v.is(G_VARIANT_TYPE_UINT32)) return clamped_time(g_variant_get_uint32(v.get()));
  if (v.is(G_VARIANT_TYPE_DOUBLE)) {
    double d = g_variant_get_double(v.get());
    // NaN passes through std::clamp, and its conversion to an integer is undefined. Infinities are
    // clamped like other numbers.
    if (std::isnan(d)) return std::nullopt;
    return clamped_time(int64_t(std::clamp(d, 0.0, double(kMaxPlayerTimeUs))));
  }
  return std::nullopt;
}

std::optional<PlaybackStatus> status_of(const std::string& s) {
  if (s == "Playing") return PlaybackStatus::Playing;
  if (s == "Paused") return PlaybackStatus::Paused;
  if (s == "Stopped") return PlaybackStatus::Stopped;
  return std::nullopt;
}

}  // namespace tarnel::platform::linux_desktop
