#pragma once
// Pausing, resuming and resetting a Clock app timer by pressing the app's
// own buttons through UI Automation: the timer is found by its remaining
// seconds, then the button that belongs to it is invoked.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"
#include "platform/platform.h"

namespace tarnel::clock {

enum class ActionMode { Toggle, Reset };

inline constexpr std::string_view kClockNotRunning = "Clock tidak berjalan";
inline constexpr std::string_view kNoClockWindow = "Jendela Clock tidak ditemukan";
inline constexpr std::string_view kUnreadableWindow = "Isi jendela Clock tidak terbaca (mungkin di-minimize)";
inline constexpr std::string_view kAlreadyInState = "Status Clock sudah sesuai";
inline constexpr std::string_view kNoButton = "Tombol tidak ditemukan di Clock";

// Invoke pattern and Invoke on one element; false on any failure.
bool uia_invoke_element(platform::UiaSession& uia, platform::UiaElement element);

// The success text (the pressed button's name, or "Status Clock sudah
// sesuai") or the failure text. Builds and releases its own session.
Result<std::string> clock_app_action(platform::Platform& p, ActionMode mode, std::optional<uint32_t> remaining,
                                     bool want_running);

}  // namespace tarnel::clock
