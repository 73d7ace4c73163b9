#include "tarnel/tarnel_state.h"

namespace tarnel {

namespace {
template <typename T>
T& get_or_make(shell::App& app) {
  if (auto p = app.state().get<T>()) return *p;
  app.state().manage(std::make_shared<T>());  // keeps the first on a race
  return *app.state().get<T>();
}
}  // namespace

TarnelState& tarnel_state(shell::App& app) { return get_or_make<TarnelState>(app); }
HitRectState& hit_rect_state(shell::App& app) { return get_or_make<HitRectState>(app); }
std::shared_ptr<platform::Platform> tarnel_platform(shell::App& app) { return app.state().get<platform::Platform>(); }

}  // namespace tarnel
