/*
 * Answers the status commands in two ways. The cmd_ functions do their work during the call and
 * return its result. The prepare_ functions read the arguments and look up shared state during the
 * call, then return either a json error or a closure that does the work later. Those closures hold
 * shared pointers and copied values, never the Call, so they do not depend on it still existing.
 * Arguments are checked before the platform is looked up, so a bad argument is reported even when
 * no platform is registered.
 */
#include "app/status_commands.h"

#include <algorithm>
#include <exception>
#include <thread>

#include "platform/platform.h"
#include "status/battery_saver.h"
#include "status/bluetooth_devices.h"
#include "status/brightness.h"
#include "status/facilities.h"
#include "status/headset.h"
#include "status/power_status.h"
#include "status/radios.h"
#include "status/status_state.h"
#include "status/system_volume.h"
#include "status/wifi.h"

namespace tarnel::app {

using nlohmann::json;
using nlohmann::ordered_json;
using Prepared = std::expected<BlockingWork, json>;

namespace {

// The platform can be absent, so callers test this pointer before use; the state below is fetched
// with at() and used untested.
std::shared_ptr<platform::Platform> platform_of(Call& call) { return call.app.state().get<platform::Platform>(); }
std::shared_ptr<status::StatusState> state_of(Call& call) { return call.app.state().at<status::StatusState>(); }

constexpr const char* kNoPlatform = "platform tidak tersedia";

CommandResult status_reply(const Status& s) { return s ? null_reply() : error_text(s.error()); }

// What a worker that ended abnormally says of itself.
std::string thrown_text() {
  try {
    // A bare throw rethrows the exception being handled, so this function may only be called
    // inside a catch block; with none active, the program would terminate.
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "the work ended without a result";
  }
}

// A pool job that answers on_throw(the failure's description) when the work
// throws: soft reads answer a value, changes reject with the description.
CommandResult reject_with(const std::string& why) { return error_text(why); }

// on_throw is a plain function pointer, so only functions and lambdas without captures fit;
// whatever it needs must come from the description. Left out, it rejects with that description.
template <typename Work>
BlockingWork guarded(Work work, CommandResult (*on_throw)(const std::string&) = reject_with) {
  return [work = std::move(work), on_throw]() -> CommandResult {
    try {
      return work();
    } catch (...) {
      return on_throw(thrown_text());
    }
  };
}

// Returns an empty path when the data directory cannot be had, so the jobs still run and receive
// that empty path.
std::filesystem::path battery_saver_file(Call& call) {
  auto data = call.app.directory(shell::Directory::Data);
  return data ? *data / status::kBatterySaverFileName : std::filesystem::path();
}

}  // namespace

CommandResult cmd_system_status(Call& call) {
  auto p = platform_of(call);
  if (!p) return error_text(kNoPlatform);
  auto battery = status::read_power_status(*p->power);
  // The sample lives in the shared StatusState, so it carries over from one call to the next; the
  // steady clock keeps changes of the system time out of the timing.
  auto net = status::read_net_rates(state_of(call)->NET_SAMPLE, *p->net, std::chrono::steady_clock::now());
  return ordered_json{{"battery", battery.to_json()}, {"net", net.to_json()}};
}

CommandResult cmd_power_status(Call& call) {
  auto p = platform_of(call);
  if (!p) return error_text(kNoPlatform);
  return status::read_power_status(*p->power).to_json();
}

CommandResult cmd_system_open_page(Call& call) {
  auto page = call.args().string("page");
  if (!page) return error_text(page.error());
  auto p = platform_of(call);
  if (!p) return error_text(kNoPlatform);
  return status_reply(status::system_open_page(*status::pages_of(*p), *page));
}

CommandResult cmd_headset_watch_start(Call& call) {
  auto p = platform_of(call);
  if (!p) return error_text(kNoPlatform);
  auto state = state_of(call);
  shell::App& app = call.app;  // lives as long as the process
  auto started = status::start_headset_watch_once(state->HEADSET_WATCH_START_LOCK, state->HEADSET_WATCH_STARTED, [&] {
    // std::thread copies its arguments, so the detached thread has its own p->bluetooth after this
    // call returns; only app is held by reference.
    std::thread(status::headset_watch_thread, p->bluetooth, [&app](const status::HeadsetEmit& e) {
      (void)app.emit(e.event, e.payload.to_json().dump());
    }).detach();
  });
  return status_reply(started);
}

Prepared prepare_system_radios(Call& call) {
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  // Capturing p by value keeps the platform alive until the job has run, even if the application
  // state lets go of it.
  return [p]() -> CommandResult { return status::system_radios(*p->radios, *status::wifi_of(*p), *p->bluetooth).to_json(); };
}

Prepared prepare_system_radio_set(Call& call) {
  auto args = call.args();
  auto read = read_all(args.string("kind"), args.boolean("on"));
  if (!read) return std::unexpected(json(read.error()));
  auto [kind, on] = std::move(*read);
  if (auto known = status::check_radio_kind(kind); !known) return std::unexpected(json(known.error()));
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  // The name is resolved now, so the job carries the kind and not the string. The dereference
  // relies on check_radio_kind having accepted the name above.
  return [p, kind = *status::radio_kind_named(kind), on]() -> CommandResult {
    return status_reply(status::system_radio_set(*p->radios, kind, on));
  };
}

Prepared prepare_system_airplane_set(Call& call) {
  auto on = call.args().boolean("on");
  if (!on) return std::unexpected(json(on.error()));
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  // The job shares ownership of the state because it uses AIRPLANE_SAVED after this function has
  // returned.
  return [p, state = state_of(call), on = *on]() -> CommandResult {
    return status_reply(status::system_airplane_set(*p->radios, state->AIRPLANE_SAVED, on));
  };
}

Prepared prepare_wifi_list(Call& call) {
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  return [p]() -> CommandResult { return status::wifi_list(*status::wifi_of(*p)).to_json(); };
}

Prepared prepare_wifi_connect(Call& call) {
  auto ssid = call.args().string("ssid");
  if (!ssid) return std::unexpected(json(ssid.error()));
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  return [p, ssid = *ssid]() -> CommandResult { return status_reply(status::wifi_connect(*status::wifi_of(*p), ssid)); };
}

Prepared prepare_wifi_disconnect(Call& call) {
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  return [p]() -> CommandResult { return status_reply(status::wifi_disconnect(*status::wifi_of(*p))); };
}

Prepared prepare_bluetooth_list(Call& call) {
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  return [p]() -> CommandResult {
    auto devices = status::query_bluetooth_devices(*p->bluetooth);
    // A failed query rejects the command, which keeps it distinct from a successful query that
    // found no devices.
    if (!devices) return error_text(devices.error());
    return status::bluetooth_list_json(*devices);
  };
}

Prepared prepare_system_volume_get(Call& call) {
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  // A throw answers a default SystemVolume in place of a rejection, so the caller receives the
  // same shape of reply either way.
  return guarded([p]() -> CommandResult { return status::system_volume_get(*p).to_json(); },
                 [](const std::string&) -> CommandResult { return status::SystemVolume{}.to_json(); });
}

Prepared prepare_system_volume_set(Call& call) {
  auto level = call.args().u8("level");
  if (!level) return std::unexpected(json(level.error()));
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  // With no handler given, a throw here rejects with its description, so a failed change is not
  // mistaken for a done one.
  return guarded([p, level = *level]() -> CommandResult {
    return status_reply(status::system_volume_set(*p, level));
  });
}

Prepared prepare_get_display_brightness(Call& call) {
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  return guarded(
      [p, state = state_of(call)]() -> CommandResult {
        // Reading and setting the brightness are handed the same DDC_LOCK, held in the shared
        // state.
        return status::get_display_brightness(*p->brightness, *p->programs, state->DDC_LOCK).to_json();
      },
      [](const std::string& why) -> CommandResult {
        // The exception's text travels in the reply's reason field, so the command itself still
        // succeeds.
        status::DisplayBrightnessReply failed;
        failed.reason = why;
        return failed.to_json();
      });
}

Prepared prepare_set_display_brightness(Call& call) {
  auto level = call.args().u8("level");
  if (!level) return std::unexpected(json(level.error()));
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  // Levels above 100 are capped before the job is made: 180 becomes 100, while 40 stays 40.
  return guarded([p, state = state_of(call), level = std::min<uint8_t>(*level, 100)]() -> CommandResult {
    return status_reply(status::set_display_brightness(*p->brightness, *p->programs, state->DDC_LOCK, level));
  });
}

Prepared prepare_battery_saver_enable(Call& call) {
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  // The file path is worked out in the capture, while the Call is still at hand, because the job
  // itself has no access to it.
  return guarded([p, state = state_of(call), file = battery_saver_file(call)]() -> CommandResult {
    auto r = status::battery_saver_enable(*status::power_saver_of(*p), *status::pages_of(*p),
                                         state->SAVED_BATTERY_THRESHOLD, file);
    if (!r) return error_text(r.error());
    return ordered_json(*r);
  });
}

Prepared prepare_battery_saver_restore(Call& call) {
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  // Takes the same saved threshold and file path as the enable job, which is how a restore finds
  // what an earlier enable left.
  return guarded([p, state = state_of(call), file = battery_saver_file(call)]() -> CommandResult {
    return status_reply(status::battery_saver_restore(*status::power_saver_of(*p), state->SAVED_BATTERY_THRESHOLD, file));
  });
}

Prepared prepare_headset_battery(Call& call) {
  auto args = call.args();
  auto read = read_all(args.string("name"), args.string("address"));
  if (!read) return std::unexpected(json(read.error()));
  auto [name, address] = std::move(*read);
  auto p = platform_of(call);
  if (!p) return std::unexpected(json(kNoPlatform));
  return guarded(
      [p, name, address]() -> CommandResult {
        auto level = status::headset_battery(*status::headset_battery_of(*p), name, address);
        // A level of 0 counts as present and is answered as 0; a missing level answers null, and
        // so does a throw, so the caller cannot tell those two apart.
        return level ? ordered_json(*level) : ordered_json(nullptr);
      },
      [](const std::string&) { return null_reply(); });
}

}  // namespace tarnel::app
