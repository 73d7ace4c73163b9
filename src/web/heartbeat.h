#pragma once
// The usage heartbeat: while consent is on, "open" once per run until the
// endpoint accepts it, then "heartbeat" every five minutes.
//
// Heartbeat is the schedule as a step machine: the loop asks it what to do
// (wait, or send a body), does it, and reports how it ended. The machine
// reads the clock only through the `now` it is given, so tests run whole
// timelines on a virtual clock. heartbeat_loop is the real driver on the
// async runtime.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "common/runtime.h"
#include "web/deployment.h"
#include "web/http_request.h"
#include "web/tracking.h"

namespace tarnel::web {

using Duration = std::chrono::steady_clock::duration;

inline constexpr Duration kFirstWait = std::chrono::seconds(10);
inline constexpr Duration kRetryWait = std::chrono::seconds(15);
inline constexpr Duration kHeartbeatWait = std::chrono::seconds(300);
inline constexpr Duration kAfterNotify = std::chrono::seconds(2);
inline constexpr Duration kLocationGrace = std::chrono::seconds(20);

struct HeartbeatWait {
  Duration duration;
  bool wake_on_notify;  // false: a notification is kept for the next wait
};
struct HeartbeatSend {
  std::string body;  // a TrackEvent
  bool open;         // the event is "open"
};
using HeartbeatAction = std::variant<HeartbeatWait, HeartbeatSend>;

enum class WaitEnd { Elapsed, Notified };

class Heartbeat {
 public:
  explicit Heartbeat(TrackingStore& store) : store_(store) {}

  HeartbeatAction start() const { return HeartbeatWait{kFirstWait, false}; }
  HeartbeatAction after_wait(WaitEnd how, MonoTime now);
  // status: the answer's status, none when the request failed.
  HeartbeatAction after_send(const HeartbeatSend& sent, std::optional<long> status);

 private:
  HeartbeatAction pass(MonoTime now);
  HeartbeatWait next_wait();
  TrackingStore& store_;
};

// The analytics request body, keys in byte order.
std::string track_event_body(const TrackingState& record, bool open);

// The platform this binary was built for, as the request names it.
const char* build_os();
const char* build_arch();

// POSTs one event; the status, or none on a transport error or time-out.
Task<std::optional<long>> send_track_event(HttpTransport& transport, const AnalyticsEndpoint& endpoint,
                                           std::string body);

// Waits d, or until HEARTBEAT_NOTIFY when wake_on_notify.
Task<WaitEnd> wait_or_notify(HeartbeatNotify& notify, Duration d, bool wake_on_notify);

// The task body; never ends while an endpoint is set. Without one it writes
// one line on standard error and ends. `state` and `transport` live for the
// whole process (managed state).
Task<void> heartbeat_loop(std::shared_ptr<AnalyticsState> state, std::shared_ptr<HttpTransport> transport,
                          std::optional<AnalyticsEndpoint> endpoint);

// Start-up: reads the deployment settings (environment, then deployment.json
// in the data folder), reports refused ones on standard error and spawns
// heartbeat_loop on the runtime with the AnalyticsState and HttpTransport of
// managed state. Call after load_tracking.
void spawn_heartbeat(shell::App& app, Runtime& runtime);

}  // namespace tarnel::web
