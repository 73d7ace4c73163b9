/*
 * Lists the page commands in one constant array and hands it out as a span. Three small builders
 * make the entries, one for each mode, so that the mode and the handler pointer that is set cannot
 * disagree. The handlers themselves live with their features; only their addresses are stored
 * here. Adding a command means picking the builder whose handler signature matches, since the
 * compiler rejects a handler of another kind.
 */
#include "app/command_table.h"

#include <array>

#include "app/apply_settings.h"
#include "app/file_commands.h"
#include "app/media_commands.h"
#include "app/radial_commands.h"
#include "app/clock_commands.h"
#include "app/router_commands.h"
#include "app/status_commands.h"
#include "app/tarnel_commands.h"
#include "app/tray.h"

namespace tarnel::app {

namespace {

// The handler borrows the caller's Call and must have its result ready on return. It runs on the
// main thread, so slow work belongs in one of the other two modes. The async and prepare pointers
// stay null.
constexpr CommandEntry inline_command(std::string_view name, CommandResult (*fn)(Call&)) {
  return CommandEntry{name, Mode::Inline, fn, nullptr, nullptr, PoolFailure::Text};
}
// The handler takes its Call by value: a task can be suspended and resumed after the caller has
// returned, when a reference to the caller's Call could dangle. The copy still shares answer_keeps
// with the original.
constexpr CommandEntry async_command(std::string_view name, Task<CommandResult> (*fn)(Call)) {
  return CommandEntry{name, Mode::Async, nullptr, fn, nullptr, PoolFailure::Text};
}
// Takes a function that only prepares: it reads the arguments from the Call and returns a closure,
// which later runs on the pool without the Call. The failure argument matters when the pool job
// ends without a result. It should match the form of the command's ordinary errors: file_rename
// answers with message objects and passes FileMessage, while file_crop_apply answers with plain
// texts and keeps the default.
constexpr CommandEntry blocking_command(
    std::string_view name, std::expected<BlockingWork, nlohmann::json> (*prepare)(Call&),
    PoolFailure failure = PoolFailure::Text) {
  return CommandEntry{name, Mode::Blocking, nullptr, nullptr, prepare, failure};
}

// Every command a page may call. Names are matched exactly (length, then
// bytes); a feature adds its commands here.
const auto kCommands = std::to_array<CommandEntry>({
    inline_command("greet", cmd_greet),
    inline_command("settings_quit", cmd_settings_quit),
    inline_command("tarnel_show_menu", tarnel_show_menu_command),
    inline_command("settings_get", settings_get_command),
    async_command("settings_save", settings_save_command),
    inline_command("tarnel_set_height", cmd_tarnel_set_height),
    inline_command("tarnel_set_reserve", cmd_tarnel_set_reserve),
    inline_command("tarnel_focus", cmd_tarnel_focus),
    inline_command("tarnel_unfocus", cmd_tarnel_unfocus),
    inline_command("settings_recenter", cmd_settings_recenter),
    inline_command("tarnel_set_hit_rects", cmd_tarnel_set_hit_rects),
    inline_command("tarnel_set_extra_rect", cmd_tarnel_set_extra_rect),
    inline_command("tarnel_set_blur_behind", cmd_tarnel_set_blur_behind),
    inline_command("radial_overlay_keep", cmd_radial_overlay_keep),
    inline_command("media_album_art", cmd_media_album_art),
    blocking_command("media_toggle_play", media_toggle_play_command),
    blocking_command("media_next", media_next_command),
    blocking_command("media_previous", media_previous_command),
    blocking_command("media_seek", media_seek_command),
    blocking_command("media_swap_session", media_swap_session_command),
    inline_command("spectrum_set_active", spectrum_set_active_command),
    blocking_command("volume_get", volume_get_command),
    blocking_command("volume_set", volume_set_command),
    blocking_command("volume_step", volume_step_command),
    async_command("http_request", cmd_http_request),
    inline_command("tracking_get", cmd_tracking_get),
    inline_command("tracking_set_consent", cmd_tracking_set_consent),
    inline_command("tracking_set_location", cmd_tracking_set_location),
    inline_command("web_services", cmd_web_services),
    blocking_command("clock_dump", clock_dump_command),
    blocking_command("clock_timer_toggle", clock_timer_toggle_command),
    blocking_command("clock_timer_cancel", clock_timer_cancel_command),
    // System status and devices.
    inline_command("system_status", cmd_system_status),
    inline_command("power_status", cmd_power_status),
    inline_command("system_open_page", cmd_system_open_page),
    inline_command("headset_watch_start", cmd_headset_watch_start),
    blocking_command("system_radios", prepare_system_radios),
    blocking_command("system_radio_set", prepare_system_radio_set),
    blocking_command("system_airplane_set", prepare_system_airplane_set),
    blocking_command("wifi_list", prepare_wifi_list),
    blocking_command("wifi_connect", prepare_wifi_connect),
    blocking_command("wifi_disconnect", prepare_wifi_disconnect),
    blocking_command("bluetooth_list", prepare_bluetooth_list),
    blocking_command("system_volume_get", prepare_system_volume_get),
    blocking_command("system_volume_set", prepare_system_volume_set),
    blocking_command("get_display_brightness", prepare_get_display_brightness),
    blocking_command("set_display_brightness", prepare_set_display_brightness),
    blocking_command("battery_saver_enable", prepare_battery_saver_enable),
    blocking_command("battery_saver_restore", prepare_battery_saver_restore),
    blocking_command("headset_battery", prepare_headset_battery),
    // File tools.
    blocking_command("file_action", file_action_command, PoolFailure::FileMessage),
    blocking_command("file_inspect", file_inspect_command),
    blocking_command("file_tools", file_tools_command),
    blocking_command("file_properties", file_properties_command, PoolFailure::FileMessage),
    blocking_command("file_convert", file_convert_command),
    blocking_command("file_rename", file_rename_command, PoolFailure::FileMessage),
    blocking_command("file_paste", file_paste_command, PoolFailure::FileMessage),
    blocking_command("file_pick_folder", file_pick_folder_command, PoolFailure::FileMessage),
    blocking_command("file_explorer_folder", file_explorer_folder_command),
    blocking_command("file_crop_preview", file_crop_preview_command),
    blocking_command("file_crop_apply", file_crop_apply_command),
});

}  // namespace

// The array has static storage, so the span and pointers to its entries stay valid while the
// program runs. Entries come in the order written, not sorted by name (greet, settings_quit,
// tarnel_show_menu, settings_get), so a binary search over them would miss some.
std::span<const CommandEntry> command_table() { return kCommands; }

}  // namespace tarnel::app
