#pragma once
// The page side of the shell that does not depend on a toolkit: the wire form
// of calls, replies and events, the access check before a call runs, and the
// shell's own operations that pages call as "plugin:" commands. The GTK shell
// and the fake both run page calls through dispatch_page_call.
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/command.h"

namespace tarnel::shell {

class App;

// The origin the embedded page is served from.
inline constexpr std::string_view kPageOrigin = "tarnel://app";
inline constexpr std::string_view kPageScheme = "tarnel";

// The scope data that applies to one allowed call: the allow and deny lists
// of the matching grants followed by the facility's global scope.
struct CommandScope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct AccessPolicy {
  // None: the call is refused. `local`: the calling page is served from the
  // embedded assets.
  std::function<std::optional<CommandScope>(std::string_view command, std::string_view window_label, bool local)>
      check;
  // The opener's URL check against the call's scope.
  std::function<bool(const CommandScope& scope, std::string_view url)> url_allowed;
};

// The event names one page load listens to.
class PageSubscriptions {
 public:
  bool contains(std::string_view event) const;
  void add(std::string event);
  void remove(std::string_view event);
  void clear();
  std::vector<std::string> names() const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string, std::less<>> names_;
};

struct PageCall {
  uint64_t id = 0;
  std::string command;
  Payload payload;
};

// How deeply a page message may nest. Deeper messages are refused while
// they are read, before anything runs: our own code and the page's receive
// script both walk values recursively.
inline constexpr int kMaxPageMessageDepth = 256;

// A message that cannot be taken as a call. `id` is the call's id when that
// much could be read (0 otherwise): that call still gets an answer.
struct PageCallRefusal {
  uint64_t id = 0;
  std::string error;
};

// `{id, cmd, args}` or `{id, cmd, bytes: "<base64>"}` as the page posts it.
// Lone UTF-16 surrogates (text cut inside a pair) and invalid UTF-8 read as
// U+FFFD.
std::expected<PageCall, PageCallRefusal> parse_page_call(std::string_view text);

// The messages the page's bridge receives, and the script that hands an
// event over (the GTK shell answers calls through the post's own reply).
std::string reply_message(uint64_t id, bool ok, std::string_view value_json);
std::string event_message(std::string_view event, std::string_view payload_json);
std::string receive_script(std::string_view message);

// The error texts of refused and unknown calls.
std::string not_allowed_text(std::string_view command);
std::string not_found_text(std::string_view command);

// Reads one message as a page posted it and runs it with dispatch_page_call.
// A message that cannot be read is logged; when its id could be read, the
// refusal goes to `reply_for(id)`, so that every readable call is answered.
void handle_page_message(App& app, const AccessPolicy& access, const CommandHandler& handler,
                         PageSubscriptions& subscriptions, const std::string& label, bool local, std::string_view text,
                         const std::function<Reply(uint64_t id)>& reply_for);

// Runs one page call on the main thread: the access check first, then either
// a shell operation ("plugin:" commands) or the program's command handler.
// Exactly one answer goes out on `reply` (the handler may answer later).
void dispatch_page_call(App& app, const AccessPolicy& access, const CommandHandler& handler,
                        PageSubscriptions& subscriptions, const std::string& label, bool local, std::string command,
                        Payload payload, Reply reply);

}  // namespace tarnel::shell
