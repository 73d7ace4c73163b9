/*
 * Tests the heartbeat in two ways. Timeline steps the Heartbeat machine through scripted events on
 * a virtual clock, so schedules of many minutes run without sleeping and can be compared to the
 * exact second. The request and the notification wait are tested on a real Runtime, the request
 * against a local stub server. The fixture's helpers change the tracking record and notify as the
 * page's calls would.
 */
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>

#include "web/heartbeat.h"
#include "web/stub_http_server.h"

namespace tarnel::web {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::run;

// Leaves consentAt unset, so a record that starts with consent true behaves like consent loaded
// from a file: the location grace does not apply and the open goes out on the first pass.
TrackingState record_with(std::optional<bool> consent, std::optional<json> location = std::nullopt) {
  TrackingState r;
  r.path = "/nonexistent-dir/tracking.json";  // saves fail silently here
  r.installId = "install-1";
  r.sessionId = "session-1";
  r.appVersion = "1.0.0";
  r.consent = consent;
  r.location = std::move(location);
  return r;
}

// Runs the heartbeat machine on a virtual clock: waits jump to the next
// scripted event or to their end, never sleeping.
class Timeline {
 public:
  struct Sent {
    Duration at;
    std::string event;
    json location;
  };

  explicit Timeline(AnalyticsState& state) : state_(state), machine_(state.TRACKING_STATE) {}

  // At `at` (from the task's spawn), run fn (it may notify).
  void at(Duration at, std::function<void(MonoTime)> fn) { script_.emplace(at, std::move(fn)); }
  // The endpoint's answer to each event kind.
  std::function<std::optional<long>(const std::string& event)> answer = [](const std::string&) { return 204L; };

  // The end is exclusive and is checked before each action, so a send due exactly at end is not
  // recorded. That is why a test expecting a send at 610 s runs until 611 s.
  std::vector<Sent> run_until(Duration end) {
    std::vector<Sent> sent;
    HeartbeatAction action = machine_.start();
    while (now_ < end) {
      if (auto* w = std::get_if<HeartbeatWait>(&action)) {
        WaitEnd how = wait(w->duration, w->wake_on_notify);
        action = machine_.after_wait(how, base_ + now_);
      } else {
        auto s = std::get<HeartbeatSend>(action);
        json body = json::parse(s.body);
        sent.push_back({now_, body["event"], body["location"]});
        action = machine_.after_send(s, answer(body["event"]));
      }
    }
    return sent;
  }

  MonoTime base() const { return base_; }

 private:
  // Stands in for wait_or_notify. Scripted events run in both kinds of wait, but only a wakeable
  // wait lets them cut it short; in the other kind a notification stays stored for a later wait.
  WaitEnd wait(Duration d, bool wakeable) {
    auto& notify = state_.HEARTBEAT_NOTIFY;
    // A permit stored before the wait began ends it at once, with no time passing.
    if (wakeable && notify.take_or_register([] {})) return WaitEnd::Notified;
    Duration until = now_ + d;
    // An event due exactly when the wait ends still runs before the wait elapses.
    while (!script_.empty() && script_.begin()->first <= until) {
      // Taking the node out of the map first makes each event run once only.
      auto node = script_.extract(script_.begin());
      now_ = node.key();
      node.mapped()(base_ + now_);
      // Asks whether the event just run has notified. If it has not, the next line registers again
      // so that a later event can still wake this wait.
      if (wakeable && notify.unregister()) return WaitEnd::Notified;
      if (wakeable && notify.take_or_register([] {})) return WaitEnd::Notified;
    }
    // Removes the leftover registration, so a notification after this wait is not delivered to a
    // wait that has already ended.
    if (wakeable) notify.unregister();
    now_ = until;
    return WaitEnd::Elapsed;
  }

  AnalyticsState& state_;
  Heartbeat machine_;
  // Script times are offsets from this point. Consent times and the machine's now both include it,
  // so their difference is the plain offset.
  MonoTime base_ = MonoTime{} + 1000h;
  Duration now_{0};
  // A multimap lets several events share one time; they run in the order they were added.
  std::multimap<Duration, std::function<void(MonoTime)>> script_;
};

class HeartbeatTest : public ::testing::Test {
 protected:
  void put(TrackingState r) {
    state.TRACKING_STATE.with([&](std::optional<TrackingState>& slot) { slot = std::move(r); });
  }
  // What the router does for the page's calls.
  void consent(bool on, MonoTime now) {
    (void)tracking_set_consent(state.TRACKING_STATE, on, now);
    // Withdrawing consent does not notify. The machine notices it at its next scheduled pass.
    if (on) state.HEARTBEAT_NOTIFY.notify_one();
  }
  void location(const json& loc) {
    // The result of tracking_set_location decides whether to notify, so setting the same location
    // again wakes nobody.
    if (tracking_set_location(state.TRACKING_STATE, loc)) state.HEARTBEAT_NOTIFY.notify_one();
  }
  AnalyticsState state;
};

// The first wait is 10 s and the open is accepted with 204, so the long wait of 300 s follows: 10,
// 310, 610.
TEST_F(HeartbeatTest, ConsentFromFileOpensAfterTenSecondsThenBeatsEveryFiveMinutes) {
  put(record_with(true, json{{"lat", -6.2}}));
  Timeline tl(state);
  auto sent = tl.run_until(611s);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].at, 10s);
  EXPECT_EQ(sent[0].event, "open");
  EXPECT_EQ(sent[0].location, (json{{"lat", -6.2}}));
  EXPECT_EQ(sent[1].at, 310s);
  EXPECT_EQ(sent[1].event, "heartbeat");
  EXPECT_EQ(sent[2].at, 610s);
}

TEST_F(HeartbeatTest, FreshConsentWithoutLocationOpensAfterAbout32Seconds) {
  put(record_with(std::nullopt));
  Timeline tl(state);
  // Consent arrives during a 15 s retry wait, since the machine has been polling at 10, 25, 40 and
  // 55 s. The notification leads to the pass at 62 s.
  tl.at(60s, [&](MonoTime now) { consent(true, now); });
  auto sent = tl.run_until(100s);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at, 92s);  // passes at 62 s and 77 s are skipped
  EXPECT_EQ(sent[0].event, "open");
  EXPECT_TRUE(sent[0].location.is_null());
}

TEST_F(HeartbeatTest, LocationWithinTheGraceOpensTwoSecondsLaterWithIt) {
  put(record_with(std::nullopt));
  Timeline tl(state);
  tl.at(60s, [&](MonoTime now) { consent(true, now); });
  // The location ends the wait that began at 62 s. The pass at 72 s sends although consent is only
  // 12 s old, because the grace period matters only while the location is missing.
  tl.at(70s, [&](MonoTime) { location(json{{"city", "Bandung"}}); });
  tl.at(80s, [&](MonoTime) { location(json{{"city", "Bandung"}}); });  // same again: no wake
  auto sent = tl.run_until(200s);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].at, 72s);
  EXPECT_EQ(sent[0].location, (json{{"city", "Bandung"}}));
}

// A 500 answer and a transport error are treated alike: each leaves the open pending for another
// 15 s. Acceptance at 40 s starts the long wait, which puts the first heartbeat at 340 s.
TEST_F(HeartbeatTest, FailedOpenIsRetriedEvery15SecondsUntilAccepted) {
  put(record_with(true));
  Timeline tl(state);
  int opens = 0;
  tl.answer = [&](const std::string& event) -> std::optional<long> {
    if (event != "open") return 204;
    ++opens;
    if (opens == 1) return 500;
    if (opens == 2) return std::nullopt;  // transport error
    return 204;
  };
  auto sent = tl.run_until(341s);
  std::vector<std::pair<Duration, std::string>> got;
  for (auto& s : sent) got.emplace_back(s.at, s.event);
  std::vector<std::pair<Duration, std::string>> want = {
      {10s, "open"}, {25s, "open"}, {40s, "open"}, {340s, "heartbeat"}};
  EXPECT_EQ(got, want);
}

TEST_F(HeartbeatTest, NoConsentSendsNothingAndWithdrawnConsentStops) {
  put(record_with(false));
  Timeline tl(state);
  tl.at(30s, [&](MonoTime) { location(json{{"lat", 1}}); });
  EXPECT_TRUE(tl.run_until(1000s).empty());

  // The open at 10 s is accepted, so the next pass is due at 310 s. Consent is withdrawn at 100 s,
  // and the passes at 310, 610 and 910 s send nothing.
  put(record_with(true));
  Timeline tl2(state);
  tl2.at(100s, [&](MonoTime now) { consent(false, now); });
  auto sent = tl2.run_until(1000s);
  ASSERT_EQ(sent.size(), 1u);  // only the open at 10 s
  EXPECT_EQ(sent[0].at, 10s);
}

// The open at 10 s would put the next event at 310 s. The new location at 100 s cuts that wait,
// and the 2 s pause after a notification gives 102 s.
TEST_F(HeartbeatTest, LaterLocationChangeSendsHeartbeatTwoSecondsAfter) {
  put(record_with(true));
  Timeline tl(state);
  tl.at(100s, [&](MonoTime) { location(json{{"lat", 2}}); });
  auto sent = tl.run_until(200s);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].at, 102s);
  EXPECT_EQ(sent[1].event, "heartbeat");
  EXPECT_EQ(sent[1].location, (json{{"lat", 2}}));
}

TEST(TrackEvent, BodyKeysInByteOrderAndBuildPlatform) {
  auto r = record_with(true, json{{"lat", 1}});
  EXPECT_EQ(track_event_body(r, true),
            std::string(R"({"appVersion":"1.0.0","arch":")") + build_arch() +
                R"(","event":"open","installId":"install-1","location":{"lat":1},"os":")" + build_os() +
                R"(","sessionId":"session-1"})");
  // A missing location is sent as an explicit null; the key is not left out.
  r.location.reset();
  EXPECT_NE(track_event_body(r, false).find(R"("event":"heartbeat","installId":"install-1","location":null)"),
            std::string::npos);
}

TEST(SendTrackEvent, PostsJsonWithTheKeyToTheEndpoint) {
  testing::StubHttpServer server([](const testing::StubRequest& r) {
    return testing::StubResponse{r.target == "/api/track" ? 204 : 404, {}, "ignored body"};
  });
  Runtime rt(1, 1);
  HttpTransport transport;  // posts into the runtime: goes first
  AnalyticsEndpoint ep{server.url("/api/track"), std::string(64, 'a')};
  EXPECT_EQ(run(rt, send_track_event(transport, ep, R"({"event":"open"})")), std::optional<long>(204));
  // A 404 is still an answer, so its status comes back. Only a request without an answer gives
  // none.
  AnalyticsEndpoint wrong{server.url("/elsewhere"), "k"};
  EXPECT_EQ(run(rt, send_track_event(transport, wrong, "{}")), std::optional<long>(404));
  AnalyticsEndpoint closed{"http://127.0.0.1:9/api/track", "k"};
  EXPECT_EQ(run(rt, send_track_event(transport, closed, "{}")), std::nullopt);

  auto reqs = server.requests();
  // The third request found no listener on its port, so the stub server saw just two.
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].method, "POST");
  EXPECT_EQ(reqs[0].headers["content-type"], "application/json");
  EXPECT_EQ(reqs[0].headers["x-track-key"], std::string(64, 'a'));
  EXPECT_EQ(reqs[0].headers.count("user-agent"), 0u);
  EXPECT_EQ(reqs[0].body, R"({"event":"open"})");
}

TEST(WaitOrNotify, PermitNotificationAndElapse) {
  Runtime rt(2, 1);
  HeartbeatNotify notify;
  // A stored permit ends the next wait at once.
  notify.notify_one();
  EXPECT_EQ(run(rt, wait_or_notify(notify, 1h, true)), WaitEnd::Notified);
  // A notification during a long wait ends it.
  std::promise<WaitEnd> p;
  auto f = p.get_future();
  // The pointers are passed as parameters, which are copied into the coroutine. Captures would be
  // lost with the temporary lambda while the task is still running.
  rt.spawn([](HeartbeatNotify* n, std::promise<WaitEnd>* p) -> Task<void> {
    p->set_value(co_await wait_or_notify(*n, 1h, true));
  }(&notify, &p));
  while (f.wait_for(1ms) != std::future_status::ready) notify.notify_one();
  EXPECT_EQ(f.get(), WaitEnd::Notified);
  // A short wait elapses; a wait that ignores notifications keeps the permit.
  (void)notify.take_or_register([] {});
  (void)notify.unregister();
  // The loop above may have notified once more after the wait ended. The two calls before this
  // line clear such a permit, which would otherwise end this wait as Notified.
  EXPECT_EQ(run(rt, wait_or_notify(notify, 1ms, true)), WaitEnd::Elapsed);
  notify.notify_one();
  EXPECT_EQ(run(rt, wait_or_notify(notify, 1ms, false)), WaitEnd::Elapsed);
  // The permit survived the wait that ignored it, so it can still be taken here.
  EXPECT_TRUE(notify.take_or_register([] {}));
  EXPECT_TRUE(rt.drain());
}

}  // namespace
}  // namespace tarnel::web
