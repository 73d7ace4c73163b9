/*
 * Bounds the heights a request carries before placement or the reserved height uses them. Only a
 * failed placement in `tarnel_set_height` reaches the caller as an error; the other replies are
 * always null.
 */
#include "tarnel/commands.h"

#include <algorithm>
#include <cmath>

#include "tarnel/placement.h"
#include "tarnel/services.h"
#include "tarnel/tarnel_state.h"
#include "tarnel/work_area.h"

namespace tarnel {

Result<nlohmann::json> tarnel_set_height(shell::App& app, shell::Window& calling, double height) {
  double h = std::clamp(height, kMinTarnelHeight, kMaxTarnelHeight);
  // std::clamp hands NaN back, since its comparisons are all false, so the test has to follow it.
  if (std::isnan(h)) h = kMinTarnelHeight;
  if (auto r = apply_tarnel_geometry(app, calling, h); !r) return fail(r.error());
  return nullptr;
}

Result<nlohmann::json> tarnel_focus(shell::App&, shell::Window& calling) {
  (void)calling.set_focus();
  return nullptr;
}

Result<nlohmann::json> tarnel_unfocus(shell::App&, shell::Window& calling) {
  (void)calling.release_focus();
  return nullptr;
}

Result<nlohmann::json> settings_recenter(shell::App& app) {
  reapply_tarnel_geometry(app);
  return nullptr;
}

Result<nlohmann::json> tarnel_set_reserve(shell::App& app, double height) {
  double r = std::round(height);
  // NaN is caught before the cast, which is undefined for it; 72.5 becomes 73, -5 becomes 0.
  int32_t h = std::isnan(r) ? 0 : int32_t(std::clamp(r, 0.0, double(kMaxReserveHeight)));
  if (tarnel_state(app).RESERVE_HEIGHT.exchange(h) != h) schedule_work_area(app);
  return nullptr;
}

}  // namespace tarnel
