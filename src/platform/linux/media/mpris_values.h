#pragma once
// Values a media player sends over MPRIS, read into ours: a text is cut at
// kMaxText, a time clamped to 0..kMaxPlayerTimeUs, a type the player should
// not have sent reads as nothing. Every one comes from another program and
// ends up in the rounds' payload.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/buses/dbus.h"
#include "platform/media_sessions.h"

namespace tarnel::platform::linux_desktop {

// A title, artist or address longer than this is cut: it comes from another
// program and ends up in every round's payload. Only this much of a text is
// copied out of the message.
inline constexpr size_t kMaxText = 4096;
// Artists read from xesam:artist's list, empty ones counted: a list of a
// million empty names costs no more than a short one.
inline constexpr size_t kMaxArtists = 64;
// A length or position past this (about 31 years) reads as this: the times
// are multiplied and added to later.
inline constexpr int64_t kMaxPlayerTimeUs = 1'000'000'000'000'000;

// At most kMaxText of a text, cut at a character boundary.
std::string bounded(std::string s);
// A string or object path; anything else is "".
std::string string_of(const Variant& v);
// xesam:artist is a list (its first kMaxArtists are read, joined by ", ");
// some players send one string.
std::string artists_of(const Variant& v);
int64_t clamped_time(int64_t us);
// Microseconds, within 0..kMaxPlayerTimeUs; players disagree on the integer
// type.
std::optional<int64_t> micros_of(const Variant& v);
std::optional<PlaybackStatus> status_of(const std::string& s);

}  // namespace tarnel::platform::linux_desktop
