#pragma once
// The settings as the tarnel's code reads them: the two mirrored flags and
// the live record's `reserveWorkArea`.
#include <atomic>

#include "settings/live_settings.h"
#include "shell/shell.h"

namespace tarnel {

bool tarnel_enabled(shell::App& app);
bool reserve_work_area_setting(shell::App& app);
// The flags themselves, for threads that read them every cycle.
const std::atomic<bool>& tarnel_enabled_flag(shell::App& app);
const std::atomic<bool>& avoid_caption_flag(shell::App& app);

}  // namespace tarnel
