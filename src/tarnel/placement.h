#pragma once
// The tarnel's place: 600 logical px wide, as high as the page asked, at the
// top centre of its monitor; and the keeper that puts it back when it drifts.
#include <string>

#include "common/result.h"
#include "shell/shell.h"
#include "tarnel/tarnel_state.h"

namespace tarnel {

inline constexpr double kTarnelWidth = 600;
inline constexpr double kTarnelTopMargin = 0;
inline constexpr int32_t kDriftTolerance = 2;
inline constexpr double kMinTarnelHeight = 40;
inline constexpr double kMaxTarnelHeight = 600;

// The target rectangle on a monitor for a logical height.
shell::PhysicalRect tarnel_rect_on(const shell::Monitor& monitor, double height);
// The window's monitor (else the primary one) and the rectangle on it;
// "Monitor tidak ditemukan" when there is none.
Result<shell::PhysicalRect> tarnel_target_rect(shell::App& app, shell::Window& window, double height);
// The debug form of a position, as the drift line prints it.
std::string debug_position(const shell::PhysicalPosition& p);

// Re-centres the window when it drifted more than 2 px on either axis.
void recenter_if_moved(shell::App& app, shell::Window& window);

// One keeper cycle: only while enabled, not paused, and `main` is visible.
void placement_keeper_step(shell::App& app, bool enabled, bool paused);

}  // namespace tarnel
