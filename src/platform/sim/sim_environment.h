#pragma once
// The simulated Windows of a run on Linux.
#include <memory>

#include "common/result.h"
#include "platform/sim/sim_world.h"

namespace tarnel::platform::sim {

// Names the scenario file of a run.
inline constexpr const char* kScenarioVariable = "TARNEL_SIM_SCENARIO";

// One 1280 x 720 monitor at 96 DPI and nothing else.
std::shared_ptr<SimWorld> default_world();
// The scenario named by TARNEL_SIM_SCENARIO, or the default world when unset;
// an error when the file cannot be read or is malformed.
Result<std::shared_ptr<SimWorld>> world_from_environment();

}  // namespace tarnel::platform::sim
