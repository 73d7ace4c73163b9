#pragma once
// A page's command call as the shell hands it to the program's router.
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarnel::shell {

class App;

// The page sends a JSON value, or raw bytes instead of JSON.
using Bytes = std::vector<uint8_t>;
using Payload = std::variant<nlohmann::json, Bytes>;

// One-shot reply channel: the first resolve or reject is delivered to the
// page, any later one is dropped. Safe to call from any thread; the shell's
// sink posts the delivery to the main thread in order.
class Reply {
 public:
  // Held until the page has taken the answer, then let go: what a command
  // keeps for as long as its answer is on its way (a download's place among
  // the transfers under way). None: nothing is kept.
  using Keep = std::shared_ptr<void>;
  // ok: the page's call resolves with json_text; otherwise it rejects with it.
  using Sink = std::function<void(bool ok, std::string json_text, Keep keep)>;
  explicit Reply(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

  void resolve(std::string json_text, Keep keep = nullptr) const { send(true, std::move(json_text), std::move(keep)); }
  void reject(std::string json_text, Keep keep = nullptr) const { send(false, std::move(json_text), std::move(keep)); }
  // An error text, sent as a JSON string (bytes that are not UTF-8 replaced).
  void reject_text(const std::string& text) const {
    reject(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  }
  bool sent() const { return state_->sent.load(); }

 private:
  struct State {
    explicit State(Sink s) : sink(std::move(s)) {}
    Sink sink;
    std::atomic<bool> sent{false};
  };
  void send(bool ok, std::string text, Keep keep) const {
    if (state_->sent.exchange(true)) return;
    state_->sink(ok, std::move(text), std::move(keep));
  }
  std::shared_ptr<State> state_;
};

struct Invocation {
  std::string command;
  Payload payload;
  std::string window_label;  // the label of the calling web view's window
  Reply reply;
};

// Returns true when the router took the call (it will reply on inv.reply),
// false when the name matched no command (the shell then rejects the call
// with "Command {name} not found"). Called on the main thread.
using CommandHandler = std::function<bool(App&, Invocation&)>;

}  // namespace tarnel::shell
