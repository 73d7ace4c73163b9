/*
 * Turns HTTP requests into awaitable tasks on top of the client module. A request passes from
 * http_request through http_request_held and http_fetch to HttpTransport::submit, which hands it
 * to the module's client. The answer comes back through a callback that posts it to the awaiting
 * task's executor; the layers above then check the status, decode the body and let go of the slot.
 * The transport's mutex guards the start of the client and each hand-over to it.
 */
#include "web/http_request.h"

#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/post.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "common/own_module.h"
#include "common/utf8.h"
#include "web/http_client.h"

namespace tarnel::web {

Result<const HttpClientTable*> http_client_table() {
  // A function-local static: opened once, by whichever thread asks first.
  static const Result<const HttpClientTable*> loaded = []() -> Result<const HttpClientTable*> {
    auto path = beside_executable(kHttpClientModule);
    if (!path) return fail(path.error());
    return open_own_table<HttpClientTable>(*path, kHttpClientEntry, kHttpClientVersion);
  }();
  // A failure is kept too: once opening has failed, each later request gets the same error without
  // another try.
  return loaded;
}

// The rule of the client: started by the first request, under the mutex,
// and stopped once by the destructor; a request after that is refused.
struct HttpTransport::Impl {
  std::mutex mutex;
  bool stopping = false;
  const HttpClientTable* table = nullptr;
  void* client = nullptr;
};

HttpTransport::HttpTransport() : impl_(std::make_unique<Impl>()) {}

HttpTransport::~HttpTransport() {
  void* client;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
    client = impl_->client;
  }
  // Stopped outside the lock because stop joins the client's thread: a callback there that calls
  // submit can still take the mutex and is refused, where holding it would deadlock.
  if (client) impl_->table->stop(client);
}

void HttpTransport::submit(HttpRequest request, Done done) {
  std::lock_guard lock(impl_->mutex);
  if (impl_->stopping) {
    done(fail("the HTTP client stopped"));
    return;
  }
  if (impl_->client == nullptr) {
    auto table = http_client_table();
    if (!table) {
      done(fail(fmt::format("error building the HTTP client for url ({}): {}", request.url, table.error())));
      return;
    }
    impl_->table = *table;
    impl_->client = impl_->table->start();
  }
  // Under the lock, so that the destructor never stops a client a request
  // is still being handed to.
  impl_->table->submit(impl_->client, std::move(request), std::move(done));
}

Task<Result<HttpResponse>> http_fetch(HttpTransport& transport, HttpRequest request) {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(Result<HttpResponse>)>(
      [&transport](auto handler, HttpRequest request) {
        // std::function must be copyable and the completion handler can only be moved, so the
        // callback shares it through a pointer.
        auto h = std::make_shared<decltype(handler)>(std::move(handler));
        transport.submit(std::move(request), [h](Result<HttpResponse> r) {
          auto ex = asio::get_associated_executor(*h);
          // Posted, not called: the task never resumes inside submit, which may run this callback
          // while it holds the mutex.
          asio::post(ex, [h, r = std::move(r)]() mutable { std::move (*h)(std::move(r)); });
        });
      },
      asio::use_awaitable, std::move(request));
}

Task<Result<HttpText>> http_request_held(HttpTransport& transport, std::string url, std::optional<std::string> form,
                                         std::chrono::milliseconds timeout, size_t max_body) {
  HttpRequest req;
  req.url = std::move(url);
  req.user_agent = kUserAgent;
  req.timeout = timeout;
  req.max_body = max_body;
  if (form) {
    req.post_body = std::move(*form);
    req.headers.push_back("Content-Type: application/x-www-form-urlencoded");
  }
  auto r = co_await http_fetch(transport, std::move(req));
  if (!r) co_return fail(std::move(r.error()));
  // A 404 leaves here as "HTTP 404"; its body and slot go with r.
  if (!is_success_status(r->status)) co_return fail(fmt::format("HTTP {}", r->status));
  co_return HttpText{utf8_lossy(r->body), std::move(r->slot)};
}

Task<Result<std::string>> http_request(HttpTransport& transport, std::string url, std::optional<std::string> form,
                                       std::chrono::milliseconds timeout, size_t max_body) {
  auto r = co_await http_request_held(transport, std::move(url), std::move(form), timeout, max_body);
  if (!r) co_return fail(std::move(r.error()));
  co_return std::move(r->text);
}

}  // namespace tarnel::web
