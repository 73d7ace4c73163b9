#pragma once
// The tarnel's place: 600 logical px wide, as high as the page asked, at the
// top centre of its monitor; and the keeper that puts it back when it drifts.
#include <optional>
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

// A window more than 2 px away from its target on either axis: where it is,
// and the rectangle it belongs in.
struct Drift {
  shell::PhysicalPosition from;
  shell::PhysicalRect target;
  bool operator==(const Drift&) const = default;
};

// The window's drift, if it drifted (none too when a query fails).
std::optional<Drift> drift_of(shell::App& app, shell::Window& window, double height);

// Re-centres the window when it drifted more than 2 px on either axis.
void recenter_if_moved(shell::App& app, shell::Window& window);

// What the keeper thread remembers from one cycle to the next. A window
// manager may refuse a move and put the window back (a tiling compositor's
// floating window): the keeper then leaves it where it is rather than move
// it again and again, until the window moves or its target changes (another
// monitor, another height, another scale).
struct KeeperMemory {
  // The drift the last cycle corrected, to tell a refusal by, and how many
  // cycles in a row corrected it.
  std::optional<Drift> last_move;
  int corrections = 0;
  // A drift that came back unchanged after kCorrectionsBeforeRest corrections.
  std::optional<Drift> refused;
};

// A window manager may carry a move out a cycle or two late (a window being
// mapped); the same drift corrected this often in a row is a refusal.
inline constexpr int kCorrectionsBeforeRest = 3;

// One keeper cycle: only while enabled, not paused, and `main` is visible.
void placement_keeper_step(shell::App& app, bool enabled, bool paused, KeeperMemory& memory);

}  // namespace tarnel
