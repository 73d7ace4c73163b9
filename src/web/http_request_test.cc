/*
 * Runs the HTTP layer end to end against a local stub server whose answer depends on the request's
 * path. The fixture's get blocks on one http_request, while tests that need the status, the slot
 * or several queued transfers go to http_fetch, http_request_held or the transport directly.
 * Checks look at both sides: the result the caller gets and the server's log of requests that
 * arrived. The timing tests lean on stalled answers, so their waits and time-outs have to stay in
 * proportion.
 */
#include <gtest/gtest.h>

#include <future>

#include "web/http_request.h"
#include "web/stub_http_server.h"

namespace tarnel::web {
namespace {

using testing::run;
using testing::StubHttpServer;
using testing::StubRequest;
using testing::StubResponse;
using namespace std::chrono_literals;

StubResponse route(const StubRequest& r) {
  if (r.target == "/ok") return {200, {{"Content-Type", "text/plain"}}, "hello"};
  if (r.target == "/echo") return {200, {}, r.method + "|" + r.body};
  if (r.target == "/created") return {201, {}, "made"};
  if (r.target == "/missing") return {404, {}, "not here, but a body"};
  // 5000 bytes, so a cap of 1000 would be passed if the body were read before the status.
  if (r.target == "/missing-big") return {404, {}, std::string(5000, 'z')};
  if (r.target == "/same") return {304, {}, ""};
  if (r.target == "/fail") return {500, {}, "oops"};
  // The lone byte E9 is an accented e in the declared charset but not valid UTF-8; the escape ends
  // at the blank, which is no hex digit.
  if (r.target == "/latin1") return {200, {{"Content-Type", "text/plain; charset=iso-8859-1"}}, "caf\xE9 ok"};
  if (r.target == "/stall") {
    StubResponse stall;
    stall.stall = true;
    return stall;
  }
  if (r.target == "/accepted-slow") {
    StubResponse slow{202, {}, "a body that never ends"};
    slow.stall_body = true;
    return slow;
  }
  if (r.target == "/big") return {200, {}, std::string(5000, 'x')};
  if (r.target == "/big-unsized") {
    StubResponse unsized{200, {}, std::string(5000, 'y')};
    unsized.no_length = true;
    return unsized;
  }
  if (r.target == "/to-ok") return {302, {{"Location", "/ok"}}, ""};
  if (r.target == "/to-ok-with-body") return {301, {{"Location", "/ok"}}, "moved"};
  if (r.target == "/to-file") return {302, {{"Location", "file:///etc/passwd"}}, ""};
  if (r.target == "/to-ftp") return {302, {{"Location", "ftp://127.0.0.1/x"}}, ""};
  return {404, {}, ""};
}

class HttpRequestTest : public ::testing::Test {
 protected:
  Result<std::string> get(const std::string& path, std::optional<std::string> form = std::nullopt,
                          std::chrono::milliseconds timeout = kHttpTimeout, size_t cap = kHttpMaxBody) {
    return run(rt, http_request(transport, server.url(path), std::move(form), timeout, cap));
  }
  // The transport posts its answers into the runtime: it stops first.
  StubHttpServer server{route};
  Runtime rt{1, 1};
  HttpTransport transport;
};

TEST_F(HttpRequestTest, SuccessStatusesReplyTheBody) {
  EXPECT_EQ(get("/ok"), Result<std::string>("hello"));
  EXPECT_EQ(get("/created"), Result<std::string>("made"));
  EXPECT_EQ(get("/to-ok"), Result<std::string>("hello"));  // redirects are followed
  EXPECT_EQ(get("/to-ok-with-body"), Result<std::string>("hello"));
  auto reqs = server.requests();
  ASSERT_FALSE(reqs.empty());
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].headers["user-agent"], "Merrowin/0.1");
}

TEST_F(HttpRequestTest, FormIsPostedUnchangedAndNullFormIsGet) {
  EXPECT_EQ(get("/echo", std::string("q=a%20b&x=1")), Result<std::string>("POST|q=a%20b&x=1"));
  // An empty form is still a form: the optional has a value, so the request stays a POST with an
  // empty body.
  EXPECT_EQ(get("/echo", std::string("")), Result<std::string>("POST|"));
  EXPECT_EQ(get("/echo"), Result<std::string>("GET|"));
  auto reqs = server.requests();
  EXPECT_EQ(reqs[0].headers["content-type"], "application/x-www-form-urlencoded");
}

TEST_F(HttpRequestTest, OtherStatusesFailWithHttpAndTheNumber) {
  EXPECT_EQ(get("/missing"), Result<std::string>(fail("HTTP 404")));
  EXPECT_EQ(get("/same"), Result<std::string>(fail("HTTP 304")));
  EXPECT_EQ(get("/fail"), Result<std::string>(fail("HTTP 500")));
  // The status decides before the body: one over the cap is never read.
  EXPECT_EQ(get("/missing-big", std::nullopt, kHttpTimeout, 1000), Result<std::string>(fail("HTTP 404")));
}

TEST_F(HttpRequestTest, InvalidUtf8BecomesReplacementCharacter) {
  // The declared charset is not applied: the byte becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(get("/latin1"), Result<std::string>("caf\xEF\xBF\xBD ok"));
}

TEST_F(HttpRequestTest, StallFailsWithTheTimeOutText) {
  auto r = get("/stall", std::nullopt, 200ms);
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("error sending request for url (" + server.url("/stall") + "): ")) << r.error();
  EXPECT_NE(r.error().find("timed out"), std::string::npos) << r.error();
}

TEST_F(HttpRequestTest, BodyOverTheCapFails) {
  // One answer announces its 5000 bytes in Content-Length, the other gives no size, so the cap has
  // to hold for bytes that arrive unannounced too.
  for (const char* path : {"/big", "/big-unsized"}) {
    auto r = get(path, std::nullopt, kHttpTimeout, 1000);
    ASSERT_FALSE(r) << path;
    EXPECT_NE(r.error().find("larger than 1000 bytes"), std::string::npos) << r.error();
  }
  // The cap is inclusive: 5000 bytes pass a cap of 5000. A failure would count as size 0 here.
  EXPECT_EQ(get("/big", std::nullopt, kHttpTimeout, 5000).value_or("").size(), 5000u);
}

TEST_F(HttpRequestTest, OnlyHttpAndHttpsAlsoAfterRedirects) {
  for (const char* path : {"/to-file", "/to-ftp"}) {
    auto r = get(path);
    ASSERT_FALSE(r) << path;
    EXPECT_TRUE(r.error().starts_with("error sending request for url (")) << r.error();
    // A Unix password file has a line starting with "root:", so this would show the file's content
    // turning up in the error text.
    EXPECT_EQ(r.error().find("root:"), std::string::npos);
  }
  for (std::string url : {"file:///etc/passwd", "ftp://127.0.0.1/", "gopher://127.0.0.1/", "not a url", ""}) {
    auto r = run(rt, http_request(transport, url, std::nullopt));
    ASSERT_FALSE(r) << url;
    EXPECT_TRUE(r.error().starts_with("error sending request for url (" + url + "): ")) << r.error();
  }
}

TEST_F(HttpRequestTest, StatusOnlyRequestDoesNotWaitForTheBody) {
  HttpRequest req;
  req.url = server.url("/accepted-slow");
  req.post_body = "{}";
  req.read_body = false;
  req.timeout = 300ms;  // the body never ends: waiting for it would time out
  // http_fetch is used because http_request has no parameter for read_body and would return the
  // body, not the status.
  auto r = run(rt, http_fetch(transport, req));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->status, 202);
}

TEST_F(HttpRequestTest, ParallelCallsEachGetTheirAnswer) {
  std::vector<std::future<Result<std::string>>> fs;
  for (int i = 0; i < 8; ++i) {
    // get blocks, so each call has a thread of its own; with 8 calls and 6 places some may have to
    // wait. Odd i asks for /ok, even i for /missing.
    fs.push_back(std::async(std::launch::async, [this, i] { return get(i % 2 ? "/ok" : "/missing"); }));
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(fs[i].get(), i % 2 ? Result<std::string>("hello") : Result<std::string>(fail("HTTP 404")));
  }
}

// 200 parallel downloads used to run at once, each holding its body. Now the
// ones past the bound wait their turn, and each still gets its answer.
TEST_F(HttpRequestTest, TransfersInFlightAreBounded) {
  const size_t n = 2 * kHttpMaxTransfers;
  std::atomic<size_t> answered{0};
  std::promise<void> all;
  for (size_t i = 0; i < n; ++i) {
    HttpRequest req;
    req.url = server.url("/stall");
    req.timeout = 3s;  // the first batch must all arrive before any of it times out
    // The callbacks refer to locals of this test, so it has to wait for all 12 before it returns;
    // the one that brings the count to 12 fulfils the promise, once.
    transport.submit(req, [&](Result<HttpResponse> r) {
      EXPECT_FALSE(r);
      if (++answered == n) all.set_value();
    });
  }
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (server.requests().size() < kHttpMaxTransfers && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(200ms);  // time for any request past the bound to show up
  EXPECT_EQ(server.requests().size(), kHttpMaxTransfers);
  ASSERT_EQ(all.get_future().wait_for(30s), std::future_status::ready);
  // The waiting six were sent as well once the first six timed out.
  EXPECT_EQ(server.requests().size(), n);
}

// A body on its way to the page keeps its transfer's place: with every
// place held by an answered body, the next request waits until one is let go.
TEST_F(HttpRequestTest, ABodyKeepsItsPlaceUntilItsSlotIsLetGo) {
  std::vector<HttpSlot> slots;
  for (size_t i = 0; i < kHttpMaxTransfers; ++i) {
    auto r = run(rt, http_request_held(transport, server.url("/ok"), std::nullopt));
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(r->text, "hello");
    // Keeping the slot is what holds the place: if it went with r, the next request would start at
    // once.
    slots.push_back(std::move(r->slot));
  }
  std::promise<Result<HttpResponse>> next;
  HttpRequest req;
  req.url = server.url("/ok");
  transport.submit(req, [&](Result<HttpResponse> r) { next.set_value(std::move(r)); });
  auto answered = next.get_future();
  EXPECT_EQ(answered.wait_for(300ms), std::future_status::timeout);  // time for a request past the bound to go
  EXPECT_EQ(server.requests().size(), kHttpMaxTransfers);
  // One slot less frees exactly one place, enough for the seventh request.
  slots.pop_back();
  ASSERT_EQ(answered.wait_for(30s), std::future_status::ready);
  EXPECT_EQ(answered.get().value_or(HttpResponse{}).body, "hello");  // its slot let go with it
  EXPECT_EQ(server.requests().size(), kHttpMaxTransfers + 1);

  // Failures, and the plain http_request, hold no place once answered.
  slots.clear();
  // 12 calls in a row, even i failing with 404. Six failures come before the last call, so if
  // failures kept their places that call would find none free.
  for (size_t i = 0; i < 2 * kHttpMaxTransfers; ++i) EXPECT_EQ(get(i % 2 ? "/ok" : "/missing").has_value(), i % 2 == 1);
}

}  // namespace
}  // namespace tarnel::web
