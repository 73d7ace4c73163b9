/*
 * Finds the run's state objects in the shell's managed state. The first two are dereferenced
 * unchecked, so registration must come first.
 */
#include "tarnel/tarnel_state.h"

namespace tarnel {

TarnelState& tarnel_state(shell::App& app) { return *app.state().at<TarnelState>(); }
HitRectState& hit_rect_state(shell::App& app) { return *app.state().at<HitRectState>(); }
std::shared_ptr<platform::Platform> tarnel_platform(shell::App& app) { return app.state().get<platform::Platform>(); }

}  // namespace tarnel
