#pragma once
// The work-area reservation: `main` registered as a top-edge application bar
// on the primary monitor, as high as the page asked (scaled to the monitor's
// DPI), kept in place after display, DPI and taskbar changes.
#include <chrono>
#include <cstdint>

#include "platform/platform.h"
#include "shell/shell.h"
#include "tarnel/tarnel_state.h"

namespace tarnel {

inline constexpr uint32_t kAppBarCallbackMessage = platform::WM_APP + 1;
inline constexpr uint64_t kAppBarSubclassId = 0x54524E4C;
inline constexpr auto kAppBarRefreshDelay = std::chrono::milliseconds(350);
inline constexpr int32_t kMaxReserveHeight = 200;

// The update proper, for the window `main` and a positive h96.
void update_app_bar_on(platform::Platform& p, TarnelState& state, platform::Hwnd main, int32_t h96);
// The whole update on the main thread: removes the bar when the tarnel is
// disabled, the setting is off or nothing is asked.
void update_app_bar(shell::App& app);
void remove_app_bar_on(platform::Platform& p, TarnelState& state);

// The subclass procedure's handling of one message of `main`: display, DPI,
// bar-position and taskbar-created messages ask for a refresh; every message,
// handled or not, is passed on and the window procedure's result returned.
int64_t app_bar_subclass_proc(TarnelState& state, uint32_t msg, uint64_t wparam,
                              const platform::DefSubclassProc& pass_on);
// One refresh after kAppBarRefreshDelay, however many are asked meanwhile.
void request_app_bar_refresh(TarnelState& state, bool reapply);
// The delayed refresh's body (after its 350 ms sleep).
void app_bar_refresh(TarnelState& state);
void refresh_app_bar_on_main(shell::App& app, bool reapply);

}  // namespace tarnel
