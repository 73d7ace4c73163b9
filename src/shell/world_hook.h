#pragma once
// The end-to-end tests' hold on a simulated machine: they change it at the
// moment they choose (a charger plugged in, a headset connected) once they
// have seen the state before, instead of on a clock that a loaded machine
// falls behind, and they read what the program has set up on it (which
// devices it watches) to know when a change will be noticed. A run on a
// simulated machine manages one; a run on the real desktop has none.
//
// Thread safety: both functions are set once before the state is managed and
// then only called, from the automation hook's client threads (never the
// main thread), so they may wait for handlers that need the main thread.
#include <functional>
#include <string>

#include "common/result.h"

namespace tarnel::shell {

struct WorldHook {
  // Applies one change (a JSON object's text); an error names what was wrong.
  std::function<Status(const std::string& change_json)> apply;
  // The machine's facts for a test to wait on, as a JSON object's text.
  std::function<std::string()> facts;
};

}  // namespace tarnel::shell
