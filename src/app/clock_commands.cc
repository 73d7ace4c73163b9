/*
 * Prepares the clock commands in two steps. The arguments are read and the platform is fetched
 * first, so a bad argument is answered without any work being made; the returned closure then
 * makes the clock call using only what it captured.
 */
#include "app/clock_commands.h"

#include "clock/actions.h"
#include "clock/watcher.h"
#include "tarnel/tarnel_state.h"

namespace tarnel::app {

namespace {

using nlohmann::json;

std::expected<BlockingWork, json> action_work(Call& call, clock::ActionMode mode) {
  auto args = call.args();
  auto remaining = args.optional<uint32_t>("remaining", to_u32_arg);
  if (!remaining) return std::unexpected(json(remaining.error()));
  bool want_running = false;
  // Only Toggle requires wantRunning; Reset passes false without looking for the argument.
  if (mode == clock::ActionMode::Toggle) {
    auto want = args.boolean("wantRunning");
    if (!want) return std::unexpected(json(want.error()));
    want_running = *want;
  }
  auto p = tarnel_platform(call.app);
  // The captured shared pointer keeps the platform alive until the work is done.
  return BlockingWork([p, mode, remaining = *remaining, want_running]() -> CommandResult {
    if (!p) return error_text(std::string(clock::kClockNotRunning));
    auto r = clock::clock_app_action(*p, mode, remaining, want_running);
    if (!r) return error_text(r.error());
    return nlohmann::ordered_json(*r);
  });
}

}  // namespace

std::expected<BlockingWork, json> clock_dump_command(Call& call) {
  auto p = tarnel_platform(call.app);
  return BlockingWork([p]() -> CommandResult {
    // Without a platform the dump still succeeds, with one explanatory line, whereas the timer
    // actions answer with an error.
    if (!p) return nlohmann::ordered_json(std::vector<std::string>{std::string(clock::kUiaInitFailed)});
    return nlohmann::ordered_json(clock::clock_dump_command_lines(*p));
  });
}

std::expected<BlockingWork, json> clock_timer_toggle_command(Call& call) {
  return action_work(call, clock::ActionMode::Toggle);
}

std::expected<BlockingWork, json> clock_timer_cancel_command(Call& call) {
  return action_work(call, clock::ActionMode::Reset);
}

}  // namespace tarnel::app
