#include "shell/page_bridge.h"

#include <fmt/format.h>

#include "common/base64.h"
#include "shell/command_args.h"
#include "shell/shell.h"

namespace tarnel::shell {

namespace {

using nlohmann::json;

std::optional<Directory> directory_by_name(std::string_view name) {
  static const std::pair<std::string_view, Directory> kNames[] = {
      {"AppConfig", Directory::Config}, {"AppData", Directory::Data},         {"AppLocalData", Directory::Data},
      {"AppCache", Directory::Cache},   {"Temp", Directory::Temp},            {"Desktop", Directory::Desktop},
      {"Home", Directory::Home},        {"Document", Directory::Documents},   {"Documents", Directory::Documents},
      {"Download", Directory::Downloads}, {"Downloads", Directory::Downloads},
  };
  for (const auto& [key, dir] : kNames)
    if (key == name) return dir;
  return std::nullopt;
}

void answer(const Reply& reply, const Status& status) {
  if (status)
    reply.resolve("null");
  else
    reply.reject_text(status.error());
}

// The shell's own operations. False when the name is none of them.
bool run_shell_operation(App& app, const CommandScope& scope, const AccessPolicy& access,
                         PageSubscriptions& subscriptions, const std::string& label, const std::string& command,
                         const Payload& payload, const Reply& reply) {
  Args args(command, payload);
  if (command == "plugin:event|listen" || command == "plugin:event|unlisten") {
    auto event = args.string("event");
    if (!event) return reply.reject_text(event.error()), true;
    if (!is_valid_event_name(*event)) return reply.reject_text(fmt::format("illegal event name: {}", *event)), true;
    if (command == "plugin:event|listen")
      subscriptions.add(*event);
    else
      subscriptions.remove(*event);
    reply.resolve("null");
    return true;
  }
  if (command == "plugin:event|emit") {
    auto event = args.string("event");
    if (!event) return reply.reject_text(event.error()), true;
    auto value = args.optional<json>("payload", to_json_arg);
    if (!value) return reply.reject_text(value.error()), true;
    answer(reply, app.emit(*event, value->value_or(nullptr).dump()));
    return true;
  }
  if (command == "plugin:event|emit_to") {
    auto target = args.string("target");
    if (!target) return reply.reject_text(target.error()), true;
    auto event = args.string("event");
    if (!event) return reply.reject_text(event.error()), true;
    auto value = args.optional<json>("payload", to_json_arg);
    if (!value) return reply.reject_text(value.error()), true;
    answer(reply, app.emit_to(*target, *event, value->value_or(nullptr).dump()));
    return true;
  }
  if (command == "plugin:opener|open_url") {
    auto url = args.string("url");
    if (!url) return reply.reject_text(url.error()), true;
    if (access.url_allowed && !access.url_allowed(scope, *url))
      return reply.reject_text("Not allowed to open url " + *url), true;
    answer(reply, app.open_url(*url));
    return true;
  }
  if (command == "plugin:path|resolve_directory") {
    auto name = args.string("directory");
    if (!name) return reply.reject_text(name.error()), true;
    auto which = directory_by_name(*name);
    if (!which) return reply.reject_text(fmt::format("unknown directory: {}", *name)), true;
    auto path = app.directory(*which);
    if (!path) return reply.reject_text(path.error()), true;
    // JSON text holds only UTF-8: a folder named in another encoding has no
    // faithful answer.
    std::string text;
    try {
      text = json(path->string()).dump();
    } catch (const json::exception&) {
      return reply.reject_text("path is not valid UTF-8: " + path->string()), true;
    }
    reply.resolve(std::move(text));
    return true;
  }
  if (command == "plugin:window|set_size") {
    auto width = args.f64("width");
    if (!width) return reply.reject_text(width.error()), true;
    auto height = args.f64("height");
    if (!height) return reply.reject_text(height.error()), true;
    auto window = app.window(label);
    if (!window) return reply.reject_text("current webview is not a WebviewWindow"), true;
    answer(reply, window->set_size(LogicalSize{*width, *height}));
    return true;
  }
  return false;
}

}  // namespace

bool PageSubscriptions::contains(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return names_.find(event) != names_.end();
}

void PageSubscriptions::add(std::string event) {
  std::lock_guard lock(mutex_);
  names_.insert(std::move(event));
}

void PageSubscriptions::remove(std::string_view event) {
  std::lock_guard lock(mutex_);
  if (auto it = names_.find(event); it != names_.end()) names_.erase(it);
}

void PageSubscriptions::clear() {
  std::lock_guard lock(mutex_);
  names_.clear();
}

std::vector<std::string> PageSubscriptions::names() const {
  std::lock_guard lock(mutex_);
  return {names_.begin(), names_.end()};
}

Result<PageCall> parse_page_call(std::string_view text) {
  json message = json::parse(text, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return fail("page call is not a JSON object");
  auto id = message.find("id");
  if (id == message.end() || !id->is_number_unsigned() || id->get<uint64_t>() == 0)
    return fail("page call without a positive integer id");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return fail("page call without a command name");
  PageCall call{.id = id->get<uint64_t>(), .command = cmd->get<std::string>(), .payload = json(nullptr)};
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) return fail("page call with a bytes body that is not text");
    auto decoded = base64_decode(bytes->get_ref<const std::string&>());
    if (!decoded) return fail("page call with a bytes body that is not base64");
    call.payload = std::move(*decoded);
  } else if (auto args = message.find("args"); args != message.end()) {
    call.payload = std::move(*args);
  } else {
    call.payload = json::object();
  }
  return call;
}

std::string reply_message(uint64_t id, bool ok, std::string_view value_json) {
  return fmt::format(R"({{"kind":"reply","id":{},"ok":{},"value":{}}})", id, ok ? "true" : "false", value_json);
}

std::string event_message(std::string_view event, std::string_view payload_json) {
  return fmt::format(R"({{"kind":"event","event":{},"payload":{}}})", json(std::string(event)).dump(), payload_json);
}

std::string receive_script(std::string_view message) {
  return fmt::format("window.__TARNEL_BRIDGE__&&window.__TARNEL_BRIDGE__.receive({})", message);
}

std::string not_allowed_text(std::string_view command) { return fmt::format("Command {} not allowed by ACL", command); }

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

void dispatch_page_call(App& app, const AccessPolicy& access, const CommandHandler& handler,
                        PageSubscriptions& subscriptions, const std::string& label, bool local, std::string command,
                        Payload payload, Reply reply) {
  CommandScope scope;
  if (access.check) {
    auto granted = access.check(command, label, local);
    if (!granted) return reply.reject_text(not_allowed_text(command));
    scope = std::move(*granted);
  }
  if (command.starts_with("plugin:")) {
    if (!run_shell_operation(app, scope, access, subscriptions, label, command, payload, reply))
      reply.reject_text(not_found_text(command));
    return;
  }
  Invocation inv{.command = command, .payload = std::move(payload), .window_label = label, .reply = reply};
  bool taken = handler && handler(app, inv);
  if (!taken && !reply.sent()) reply.reject_text(not_found_text(command));
}

}  // namespace tarnel::shell
