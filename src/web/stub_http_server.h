/*
 * Serves scripted answers over real sockets so that tests can watch a client from the other end.
 * One thread runs the io_context: an accept loop starts a coroutine per connection, which reads
 * the request, records it, asks the handler and then writes the answer or stalls. The record is
 * shared with the test's thread, behind a mutex. run is separate from the server: it lets a plain
 * test function block on a task.
 */
#pragma once
// Test helper: a tiny HTTP/1.1 server on 127.0.0.1 with a scripted answer
// per request. One connection per request ("Connection: close").
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>
#include <asio/experimental/as_tuple.hpp>

#include "common/runtime.h"

namespace tarnel::web::testing {

struct StubRequest {
  std::string method, target;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
};

struct StubResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool stall = false;      // never answer
  bool no_length = false;  // no Content-Length: the body ends when the connection closes
  bool stall_body = false;  // the head and the body's first byte, then nothing
};

// Errors come back as the first element of a tuple instead of an exception, so a client that hangs
// up just ends its coroutine.
inline constexpr auto kTuple = asio::experimental::as_tuple(asio::use_awaitable);

class StubHttpServer {
 public:
  using Handler = std::function<StubResponse(const StubRequest&)>;

  explicit StubHttpServer(Handler handler) : handler_(std::move(handler)), acceptor_(io_) {
    asio::ip::tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), 0);
    acceptor_.open(ep.protocol());
    acceptor_.set_option(asio::socket_base::reuse_address(true));
    acceptor_.bind(ep);
    acceptor_.listen();
    port_ = acceptor_.local_endpoint().port();
    // Spawned before the thread starts: run would return at once with no work to do.
    asio::co_spawn(io_, accept_loop(), asio::detached);
    thread_ = std::thread([this] { io_.run(); });
  }
  ~StubHttpServer() {
    // Without the stop, join would wait on the accept loop without end, and on stalled answers for
    // their hour.
    io_.stop();
    thread_.join();
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  uint16_t port() const { return port_; }

  std::vector<StubRequest> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  asio::awaitable<void> accept_loop() {
    for (;;) {
      auto [ec, socket] = co_await acceptor_.async_accept(kTuple);
      if (ec) co_return;
      asio::co_spawn(io_, serve(std::move(socket)), asio::detached);
    }
  }

  asio::awaitable<void> serve(asio::ip::tcp::socket socket) {
    std::string buf;
    // The read may go past the blank line; n ends with it, and what follows stays in buf as the
    // start of the body.
    auto [ec, n] = co_await asio::async_read_until(socket, asio::dynamic_buffer(buf), "\r\n\r\n",
                                                   kTuple);
    if (ec) co_return;
    StubRequest req;
    std::string head = buf.substr(0, n);
    buf.erase(0, n);
    size_t line_end = head.find("\r\n");
    std::string first = head.substr(0, line_end);
    // For "GET /ok HTTP/1.1" the spaces are at 3 and 7, so the target is 3 characters from 4.
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    req.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t pos = line_end + 2;
    while (pos < head.size()) {
      size_t end = head.find("\r\n", pos);
      if (end == pos || end == std::string::npos) break;
      std::string line = head.substr(pos, end - pos);
      size_t colon = line.find(':');
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      req.headers[name] = value;
      pos = end + 2;
    }
    size_t length = req.headers.count("content-length") ? std::stoul(req.headers["content-length"]) : 0;
    // Only the missing part is read: with a length of 10 and 4 bytes in buf, 6 more.
    if (buf.size() < length) {
      auto [ec2, m] = co_await asio::async_read(socket, asio::dynamic_buffer(buf), asio::transfer_exactly(length - buf.size()),
                                                kTuple);
      (void)m;
      if (ec2) co_return;
    }
    req.body = buf.substr(0, length);
    {
      std::lock_guard lock(mutex_);
      // Recorded before the handler answers, so stalled requests count in requests() too.
      requests_.push_back(req);
    }
    StubResponse resp = handler_(req);
    if (resp.stall) {
      asio::steady_timer forever(io_, std::chrono::hours(1));
      co_await forever.async_wait(kTuple);
      co_return;
    }
    std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " Stub\r\n";
    for (auto& [k, v] : resp.headers) out += k + ": " + v + "\r\n";
    // With stall_body the full length is announced though one byte follows, so the client keeps
    // waiting for the rest.
    if (!resp.no_length) out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\n";
    out += "Connection: close\r\n\r\n";
    out += resp.stall_body ? resp.body.substr(0, 1) : resp.body;
    co_await asio::async_write(socket, asio::buffer(out), kTuple);
    if (resp.stall_body) {
      asio::steady_timer forever(io_, std::chrono::hours(1));
      co_await forever.async_wait(kTuple);
      co_return;
    }
    asio::error_code ignore;
    socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignore);
  }

  Handler handler_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  uint16_t port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<StubRequest> requests_;
};

// Runs `task` on the runtime and waits for its value.
template <typename T>
T run(Runtime& rt, Task<T> task) {
  std::promise<T> p;
  auto f = p.get_future();
  // The lambda takes its values as parameters, not captures: parameters live in the coroutine's
  // frame, captures would die with the temporary lambda.
  rt.spawn([](Task<T> task, std::promise<T>* p) -> Task<void> { p->set_value(co_await std::move(task)); }(std::move(task), &p));
  return f.get();
}

}  // namespace tarnel::web::testing
