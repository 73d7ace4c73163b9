#include "tarnel/setting_access.h"

namespace tarnel {

// The flags live in managed state for the life of the process, so a
// reference to them stays valid.
bool tarnel_enabled(shell::App& app) { return setting_flags(app.state())->TARNEL_ENABLED.load(); }
bool reserve_work_area_setting(shell::App& app) { return current_settings(app).reserveWorkArea; }
const std::atomic<bool>& tarnel_enabled_flag(shell::App& app) { return setting_flags(app.state())->TARNEL_ENABLED; }
const std::atomic<bool>& avoid_caption_flag(shell::App& app) { return setting_flags(app.state())->AVOID_CAPTION; }

}  // namespace tarnel
