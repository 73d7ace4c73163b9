/*
 * Drives the usage heartbeat. heartbeat_loop carries out the waits and sends that the Heartbeat
 * machine returns and feeds each outcome back to it. The machine takes consent, location and the
 * opened flag from the shared tracking store at every pass, so changes made by the page take
 * effect without a restart. spawn_heartbeat reads the settings, publishes the page's view of them
 * and starts the loop.
 */
#include "web/heartbeat.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace tarnel::web {

using nlohmann::json;

const char* build_os() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

const char* build_arch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "x86_64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "aarch64";
#elif defined(__i386__) || defined(_M_IX86)
  return "x86";
#else
  return "unknown";
#endif
}

std::string track_event_body(const TrackingState& r, bool open) {
  json body = json::object();  // std::map keeps keys in byte order
  body["appVersion"] = r.appVersion;
  body["arch"] = build_arch();
  body["event"] = open ? "open" : "heartbeat";
  body["installId"] = r.installId;
  body["location"] = r.location ? *r.location : json(nullptr);
  body["os"] = build_os();
  body["sessionId"] = r.sessionId;
  // The replace handler substitutes invalid UTF-8 in a field; the default handler would throw from
  // here.
  return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

HeartbeatAction Heartbeat::after_wait(WaitEnd how, MonoTime now) {
  // The short second wait ignores notifications, so calls that follow closely are gathered into
  // one pass. It ends as Elapsed, which leads to pass().
  if (how == WaitEnd::Notified) return HeartbeatWait{kAfterNotify, false};
  return pass(now);
}

HeartbeatAction Heartbeat::pass(MonoTime now) {
  std::optional<HeartbeatSend> send = store_.with([&](std::optional<TrackingState>& r) -> std::optional<HeartbeatSend> {
    // Consent that was never given and consent that was refused both stop here; only an explicit
    // true goes on.
    if (!r || r->consent != std::optional<bool>(true)) return std::nullopt;
    // Fresh consent: give the page a moment to hand over the location.
    if (!r->opened && !r->location && r->consentAt && now - *r->consentAt < kLocationGrace) return std::nullopt;
    return HeartbeatSend{track_event_body(*r, !r->opened), !r->opened};
  });
  if (send) return std::move(*send);
  return next_wait();
}

HeartbeatAction Heartbeat::after_send(const HeartbeatSend& sent, std::optional<long> status) {
  // Only an accepted "open" changes the record. A failed heartbeat is not retried early; the next
  // one follows after the normal wait.
  if (sent.open && status && is_success_status(*status)) {
    store_.with([](std::optional<TrackingState>& r) {
      if (r) r->opened = true;
    });
  }
  return next_wait();
}

HeartbeatWait Heartbeat::next_wait() {
  // Until the open is accepted the machine looks again every 15 s, also while consent is missing.
  // With no record at all it takes the long wait.
  bool long_wait = store_.with([](std::optional<TrackingState>& r) { return !r || r->opened; });
  return HeartbeatWait{long_wait ? kHeartbeatWait : kRetryWait, true};
}

Task<std::optional<long>> send_track_event(HttpTransport& transport, const AnalyticsEndpoint& endpoint,
                                           std::string body) {
  // The endpoint is held by reference, so the caller must keep it alive until this task ends.
  HttpRequest req;
  req.url = endpoint.url;
  req.post_body = std::move(body);
  req.headers = {"content-type: application/json", "x-track-key: " + endpoint.key};
  req.read_body = false;
  auto r = co_await http_fetch(transport, std::move(req));
  if (!r) co_return std::nullopt;
  co_return r->status;
}

Task<WaitEnd> wait_or_notify(HeartbeatNotify& notify, Duration d, bool wake_on_notify) {
  if (!wake_on_notify) {
    // The notification object is not touched on this path, so a permit stored meanwhile ends the
    // next wait that listens.
    co_await sleep_for(d);
    co_return WaitEnd::Elapsed;
  }
  co_return co_await wait_or_notified(notify, d) ? WaitEnd::Notified : WaitEnd::Elapsed;
}

Task<void> heartbeat_loop(std::shared_ptr<AnalyticsState> state, std::shared_ptr<HttpTransport> transport,
                          std::optional<AnalyticsEndpoint> endpoint) {
  if (!endpoint) {
    std::fprintf(stderr, "[heartbeat] endpoint analitik tidak diatur; heartbeat tidak dikirim\n");
    co_return;
  }
  Heartbeat machine(state->TRACKING_STATE);
  HeartbeatAction action = machine.start();
  for (;;) {
    if (auto* wait = std::get_if<HeartbeatWait>(&action)) {
      WaitEnd how = co_await wait_or_notify(state->HEARTBEAT_NOTIFY, wait->duration, wait->wake_on_notify);
      action = machine.after_wait(how, std::chrono::steady_clock::now());
    } else {
      // The action is moved out because it is overwritten below, while after_send still needs to
      // know which kind of event was sent.
      HeartbeatSend sent = std::get<HeartbeatSend>(std::move(action));
      auto status = co_await send_track_event(*transport, *endpoint, sent.body);
      action = machine.after_send(sent, status);
    }
  }
}

}  // namespace tarnel::web

namespace tarnel::web {

void spawn_heartbeat(shell::App& app, Runtime& runtime) {
  std::optional<std::filesystem::path> file;
  // Without a data folder, file stays empty and only the environment and the built-in addresses
  // count.
  if (auto data = app.directory(shell::Directory::Data)) file = *data / "deployment.json";
  DeploymentConfig cfg = read_deployment(process_env, file);
  for (const auto& w : cfg.warnings) std::fprintf(stderr, "[heartbeat] pengaturan analitik ditolak: %s\n", w.c_str());
  // The page reads where its place lookups and the heartbeat go from here.
  app.state().manage(std::make_shared<WebServices>(web_services_of(cfg)));
  // cfg.analytics is moved away here, so the page's WebServices has to be built before this call.
  runtime.spawn(heartbeat_loop(app.state().at<AnalyticsState>(), app.state().at<HttpTransport>(),
                               std::move(cfg.analytics)));
}

}  // namespace tarnel::web
