/*
 * Computes where the tarnel belongs in physical pixels and moves it there. Every correction goes
 * through `apply_tarnel_geometry`, which also stores the logical height in the shared state;
 * `recenter_if_moved` and the keeper read that height back to rebuild the same target. The keeper
 * compares the real position with the target each cycle and uses its `KeeperMemory` to stop after
 * repeated refusals.
 */
#include "tarnel/placement.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "tarnel/services.h"

namespace tarnel {

namespace {

// Rounds half away from zero into 0..u32 max (NaN gives 0).
uint32_t round_u32(double v) {
  double r = std::round(v);
  // Written as a negation so that NaN, which fails every comparison, lands here with zero and the
  // negatives.
  if (!(r > 0)) return 0;
  if (r >= 4294967295.0) return 4294967295u;
  return uint32_t(r);
}

// Limits come before the cast because converting an out-of-range double is undefined. What is left
// is truncated toward zero.
int32_t saturate_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return int32_t(v);
}

}  // namespace

// Sizes are scaled before centring: on an 800 px wide monitor at 1.5 the width is 900, so x is
// (800 - 900) / 2 = -50. A height of 72.4 gives 108.6, rounded to 109.
shell::PhysicalRect tarnel_rect_on(const shell::Monitor& m, double height) {
  double s = m.scale_factor;
  uint32_t width = round_u32(kTarnelWidth * s);
  uint32_t h = round_u32(height * s);
  // Signed difference: negative when the monitor is narrower than the window.
  int64_t x = int64_t(m.position.x) + (int64_t(m.size.width) - int64_t(width)) / 2;
  double y = double(m.position.y) + std::round(kTarnelTopMargin * s);
  return shell::PhysicalRect{{saturate_i32(double(x)), saturate_i32(y)}, {width, h}};
}

Result<shell::PhysicalRect> tarnel_target_rect(shell::App& app, shell::Window& window, double height) {
  std::optional<shell::Monitor> monitor;
  // A failed query and a window on no monitor both fall through to the primary monitor; only a
  // failure there is returned.
  if (auto current = window.current_monitor(); current && *current) monitor = **current;
  if (!monitor) {
    auto primary = app.primary_monitor();
    if (!primary) return fail(primary.error());
    if (!*primary) return fail("Monitor tidak ditemukan");
    monitor = **primary;
  }
  return tarnel_rect_on(*monitor, height);
}

std::string debug_position(const shell::PhysicalPosition& p) {
  return fmt::format("PhysicalPosition {{ x: {}, y: {} }}", p.x, p.y);
}

Status apply_tarnel_geometry(shell::App& app, shell::Window& window, double height) {
  // Stored before anything can fail, so the height asked for survives a missing monitor and later
  // corrections use it.
  tarnel_state(app).set_tarnel_height(height);
  auto target = tarnel_target_rect(app, window, height);
  if (!target) return fail(target.error());
  // Position, size, position again: a move across monitors may change the
  // scale, and the second move lands the resized window exactly.
  if (auto r = window.set_position_physical(target->position); !r) return r;
  // An error here leaves the window already moved but with its old size.
  if (auto r = window.set_size_physical(target->size); !r) return r;
  return window.set_position_physical(target->position);
}

std::optional<Drift> drift_of(shell::App& app, shell::Window& window, double height) {
  auto target = tarnel_target_rect(app, window, height);
  if (!target) return std::nullopt;
  auto current = window.outer_position();
  if (!current) return std::nullopt;
  // Widened to 64 bits so the subtraction cannot overflow. With a target of 660,0, a window at
  // 662,2 is in place and one at 663,0 has drifted. Size is not compared, so a wrong height alone
  // is no drift.
  if (std::abs(int64_t(current->x) - target->position.x) <= kDriftTolerance &&
      std::abs(int64_t(current->y) - target->position.y) <= kDriftTolerance)
    return std::nullopt;
  return Drift{*current, *target};
}

namespace {

void correct(shell::App& app, shell::Window& window, const Drift& drift, double height) {
  tarnel_state(app).log(
      fmt::format("Tarnel bergeser: {} -> {}", debug_position(drift.from), debug_position(drift.target.position)));
  (void)apply_tarnel_geometry(app, window, height);
}

}  // namespace

void recenter_if_moved(shell::App& app, shell::Window& window) {
  double height = tarnel_state(app).tarnel_height();
  if (auto drift = drift_of(app, window, height)) correct(app, window, *drift, height);
}

void reapply_tarnel_geometry(shell::App& app) {
  auto main = app.window("main");
  if (!main) return;
  double scale = main->scale_factor().value_or(1.0);
  double height = TarnelState::kFallbackHeight;
  if (auto size = main->outer_size()) height = double(size->height) / scale;
  if (auto r = apply_tarnel_geometry(app, *main, height); !r)
    tarnel_state(app).log("Gagal memusatkan tarnel: " + r.error());
}

// For a window that is put back each time, cycles one to three correct it with `corrections` at 1,
// 2 and 3; the fourth reaches 4, logs the refusal and moves nothing; later cycles return silently.
// Cycles skipped as disabled, paused or hidden leave the memory as it was.
void placement_keeper_step(shell::App& app, bool enabled, bool paused, KeeperMemory& memory) {
  if (!enabled || paused) return;
  auto main = app.window("main");
  if (!main) return;
  auto visible = main->is_visible();
  if (!visible || !*visible) return;
  auto& state = tarnel_state(app);
  double height = state.tarnel_height();
  auto drift = drift_of(app, *main, height);
  if (!drift) {
    memory = {};
    return;
  }
  // Compares both the current position and the whole target rectangle, so a change in either lets
  // the keeper try again.
  if (drift == memory.refused) return;
  // A different drift starts the count again at 1; only an identical one in the next working cycle
  // adds to it.
  memory.corrections = drift == memory.last_move ? memory.corrections + 1 : 1;
  memory.last_move = drift;
  // A window manager slower than that only looks like a refusal: once it
  // moves the window, the next cycle finds it in place and forgets it.
  if (memory.corrections > kCorrectionsBeforeRest) {
    memory.refused = drift;
    memory.last_move.reset();
    memory.corrections = 0;
    state.log(fmt::format("Pemindahan tarnel ditolak: tetap di {} sampai ada perubahan", debug_position(drift->from)));
    return;
  }
  correct(app, *main, *drift, height);
}

}  // namespace tarnel
