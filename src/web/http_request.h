#pragma once
// HTTP through libcurl. Only http and https are spoken, also after a
// redirect; every request has a total time-out and a cap on the body size.
//
// HttpTransport drives all transfers of the process on one thread of its own
// (curl's multi interface, in the module of http_client.h, opened and started
// by the first request), so a task awaits its request without holding a
// worker, at most kHttpMaxTransfers at a time. Each request gets its own easy
// handle: nothing is kept between calls, and the memory of finished bodies
// goes back to the system once nothing is under way. The transport lives in
// managed state (registered by the setup sequence, read with
// `state().at<HttpTransport>()`).
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "common/runtime.h"

namespace tarnel::web {

inline constexpr std::chrono::milliseconds kHttpTimeout{10'000};
inline constexpr size_t kHttpMaxBody = 8 * 1024 * 1024;
inline constexpr const char* kUserAgent = "Merrowin/0.1";
// Transfers under way at once; later requests wait their turn in order. A
// response keeps its transfer's place until its slot is let go, so that
// bodies still on their way to the page count too. With the body cap this
// bounds what downloads may hold.
inline constexpr size_t kHttpMaxTransfers = 6;

// A response's place among the transfers under way (see kHttpMaxTransfers).
using HttpSlot = std::shared_ptr<void>;

struct HttpRequest {
  std::string url;
  std::optional<std::string> post_body;  // none: GET
  std::vector<std::string> headers;      // "name: value"
  std::optional<std::string> user_agent;
  std::chrono::milliseconds timeout = kHttpTimeout;
  size_t max_body = kHttpMaxBody;
  bool read_body = true;  // false: the status is enough (the body is dropped)
};

struct HttpResponse {
  long status = 0;
  std::string body;
  HttpSlot slot;  // let go with the response, or handed on to keep the place longer
};

// The http_request command's answer: the body as text, and the slot to let
// go once the text has reached its reader.
struct HttpText {
  std::string text;
  HttpSlot slot;
};

class HttpTransport {
 public:
  HttpTransport();
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // done runs once, on the transport's thread: the response (any status),
  // or the client's error text.
  using Done = std::function<void(Result<HttpResponse>)>;
  void submit(HttpRequest request, Done done);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// A 2xx status.
inline bool is_success_status(long status) { return status >= 200 && status <= 299; }

// Awaits one request; the task resumes on its own executor.
Task<Result<HttpResponse>> http_fetch(HttpTransport& transport, HttpRequest request);

// The http_request command's work: GET of url, or with a form a POST of it as
// "application/x-www-form-urlencoded". The body as UTF-8 text (invalid
// sequences replaced by U+FFFD), "HTTP {status}" outside 200..299, or the
// client's error text.
Task<Result<HttpText>> http_request_held(HttpTransport& transport, std::string url, std::optional<std::string> form,
                                         std::chrono::milliseconds timeout = kHttpTimeout,
                                         size_t max_body = kHttpMaxBody);
// The same, letting the slot go at once.
Task<Result<std::string>> http_request(HttpTransport& transport, std::string url, std::optional<std::string> form,
                                       std::chrono::milliseconds timeout = kHttpTimeout,
                                       size_t max_body = kHttpMaxBody);

}  // namespace tarnel::web
