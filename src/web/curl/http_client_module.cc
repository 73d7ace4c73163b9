// The HTTP client module: libcurl's multi interface on a thread of its own,
// reached through the table of http_client.h.
#include <curl/curl.h>
#include <malloc.h>

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "web/http_client.h"

namespace tarnel::web {
namespace {

std::once_flag curl_init_once;

struct Transfer {
  HttpRequest request;
  HttpTransport::Done done;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::string body;
  long status = 0;
  bool too_large = false;
  bool body_skipped = false;  // a status outside 2xx, or only the status asked: the body is not read
  char errbuf[CURL_ERROR_SIZE] = {};

  ~Transfer() {
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }
};

size_t on_body(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t len = size * n;
  long status = 0;
  curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
  if (!is_success_status(status) || !t->request.read_body) {
    t->body_skipped = true;
    return 0;  // stop: the status is the whole answer
  }
  if (t->body.size() + len > t->request.max_body) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, len);
  return len;
}

std::string client_error(const Transfer& t, CURLcode code) {
  std::string detail = t.errbuf[0] ? std::string(t.errbuf) : std::string(curl_easy_strerror(code));
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    return fmt::format("error decoding response body for url ({}): the body is larger than {} bytes", t.request.url,
                       t.request.max_body);
  }
  return fmt::format("error sending request for url ({}): {}", t.request.url, detail);
}

// Sets up the easy handle; false when the client cannot be built.
bool prepare(Transfer& t) {
  t.easy = curl_easy_init();
  if (!t.easy) return false;
  CURL* e = t.easy;
  const HttpRequest& r = t.request;
  bool ok = true;
  auto set = [&](CURLcode c) { ok = ok && c == CURLE_OK; };
  set(curl_easy_setopt(e, CURLOPT_URL, r.url.c_str()));
  set(curl_easy_setopt(e, CURLOPT_PRIVATE, &t));
  set(curl_easy_setopt(e, CURLOPT_ERRORBUFFER, t.errbuf));
  set(curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L));
  // Only the web: no file:, no other protocol, not even after a redirect.
  set(curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https"));
  set(curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L));
  set(curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L));
  set(curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeout.count())));
  set(curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(r.max_body)));
  set(curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, on_body));
  set(curl_easy_setopt(e, CURLOPT_WRITEDATA, &t));
  if (r.user_agent) set(curl_easy_setopt(e, CURLOPT_USERAGENT, r.user_agent->c_str()));
  for (const auto& h : r.headers) t.headers = curl_slist_append(t.headers, h.c_str());
  set(curl_easy_setopt(e, CURLOPT_HTTPHEADER, t.headers));
  if (r.post_body) {
    set(curl_easy_setopt(e, CURLOPT_POST, 1L));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.post_body->size())));
    set(curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.post_body->data()));
  }
  return ok;
}

// The places held by responses after their transfers ended. Shared with the
// slots, which may outlive the client.
struct HeldPlaces {
  std::mutex mutex;
  size_t held = 0;         // under mutex
  CURLM* multi = nullptr;  // under mutex; none once the client stopped

  size_t count() {
    std::lock_guard lock(mutex);
    return held;
  }
};

HttpSlot hold_place(const std::shared_ptr<HeldPlaces>& places) {
  // Letting it go wakes the transfer thread: a waiting request may start.
  struct Place {
    std::shared_ptr<HeldPlaces> places;
    explicit Place(std::shared_ptr<HeldPlaces> p) : places(std::move(p)) {
      std::lock_guard lock(places->mutex);
      ++places->held;
    }
    ~Place() {
      std::lock_guard lock(places->mutex);
      --places->held;
      if (places->multi) curl_multi_wakeup(places->multi);
    }
  };
  return std::make_shared<Place>(places);
}

// One client: its thread, curl's multi handle and the requests waiting.
struct CurlClient {
  CURLM* multi = nullptr;
  std::mutex mutex;
  std::deque<std::unique_ptr<Transfer>> incoming;
  bool stopping = false;
  std::thread thread;
  std::shared_ptr<HeldPlaces> places = std::make_shared<HeldPlaces>();

  void run() {
    std::vector<std::unique_ptr<Transfer>> active;
    bool released = true;  // nothing finished since memory was last given back
    for (;;) {
      std::deque<std::unique_ptr<Transfer>> fresh;
      size_t held = places->count();
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        while (!incoming.empty() && active.size() + held + fresh.size() < kHttpMaxTransfers) {
          fresh.push_back(std::move(incoming.front()));
          incoming.pop_front();
        }
      }
      for (auto& t : fresh) {
        if (!prepare(*t) || curl_multi_add_handle(multi, t->easy) != CURLM_OK) {
          t->done(fail(fmt::format("error building the HTTP client for url ({})", t->request.url)));
          continue;
        }
        active.push_back(std::move(t));
      }
      int running = 0;
      curl_multi_perform(multi, &running);
      int left = 0;
      while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        CURL* easy = msg->easy_handle;
        CURLcode code = msg->data.result;
        curl_multi_remove_handle(multi, easy);
        for (auto it = active.begin(); it != active.end(); ++it) {
          if ((*it)->easy != easy) continue;
          std::unique_ptr<Transfer> t = std::move(*it);
          active.erase(it);
          finish(*t, code, places);
          released = false;
          break;
        }
      }
      // Bodies of several megabytes leave the heap grown after they are
      // freed; once idle, give those pages back.
      if (active.empty() && !released) {
        ::malloc_trim(0);
        released = true;
      }
      // A finished transfer makes room for a waiting one at once.
      bool waiting;
      held = places->count();
      {
        std::lock_guard lock(mutex);
        waiting = !incoming.empty() && active.size() + held < kHttpMaxTransfers;
      }
      if (waiting) continue;
      // New requests and stopping wake the poll; with transfers under way
      // curl shortens the wait to its own timers. Idle, the thread sleeps.
      curl_multi_poll(multi, nullptr, 0, active.empty() ? 3'600'000 : 1000, nullptr);
    }
    for (auto& t : active) {
      curl_multi_remove_handle(multi, t->easy);
      t->done(fail(fmt::format("error sending request for url ({}): the HTTP client stopped", t->request.url)));
    }
    std::lock_guard lock(mutex);
    for (auto& t : incoming) t->done(fail("the HTTP client stopped"));
    incoming.clear();
  }

  static void finish(Transfer& t, CURLcode code, const std::shared_ptr<HeldPlaces>& places) {
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
    // Once a final status outside 2xx has arrived (or any status, when only
    // the status was asked) it is the answer, whatever then happens to the
    // body (over the cap, cut off, stalled). A redirect that could not be
    // followed stays the client's error.
    bool redirect_failed = code != CURLE_OK && t.status >= 300 && t.status <= 399;
    bool answered = t.status != 0 && !redirect_failed && (!is_success_status(t.status) || !t.request.read_body);
    if (t.body_skipped || answered) {
      t.done(HttpResponse{t.status, {}, {}});
      return;
    }
    if (code != CURLE_OK || t.too_large) {
      t.done(fail(client_error(t, code)));
      return;
    }
    t.done(HttpResponse{t.status, std::move(t.body), hold_place(places)});
  }
};

void* start_client() {
  std::call_once(curl_init_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  auto* c = new CurlClient;
  c->multi = curl_multi_init();
  c->places->multi = c->multi;
  c->thread = std::thread([c] { c->run(); });
  return c;
}

void stop_client(void* client) {
  auto* c = static_cast<CurlClient*>(client);
  {
    std::lock_guard lock(c->mutex);
    c->stopping = true;
  }
  curl_multi_wakeup(c->multi);
  c->thread.join();
  {
    std::lock_guard lock(c->places->mutex);
    c->places->multi = nullptr;
  }
  curl_multi_cleanup(c->multi);
  delete c;
}

void submit_request(void* client, HttpRequest request, HttpTransport::Done done) {
  auto* c = static_cast<CurlClient*>(client);
  auto t = std::make_unique<Transfer>();
  t->request = std::move(request);
  t->done = std::move(done);
  {
    std::lock_guard lock(c->mutex);
    if (c->stopping) {
      t->done(fail("the HTTP client stopped"));
      return;
    }
    c->incoming.push_back(std::move(t));
  }
  curl_multi_wakeup(c->multi);
}

constexpr HttpClientTable kTable{.start = start_client, .submit = submit_request, .stop = stop_client};

}  // namespace
}  // namespace tarnel::web

extern "C" __attribute__((visibility("default"))) const void* tarnel_http_client() { return &tarnel::web::kTable; }
