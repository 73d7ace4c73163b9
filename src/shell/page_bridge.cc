/*
 * Takes JSON messages from a web page, runs the command each one names, and builds the texts sent
 * back. handle_page_message() parses the text with parse_page_call(); dispatch_page_call() then
 * checks access and passes names starting with "plugin:" to the shell's own operations and the
 * others to the application's handler. A refused message is answered only if an id could be read
 * from it. PageSubscriptions keeps, under a mutex, the event names that listen and unlisten calls
 * add and remove.
 */
#include "shell/page_bridge.h"

#include <cstdio>

#include <fmt/format.h>

#include "common/base64.h"
#include "common/utf8.h"
#include "shell/command_args.h"
#include "shell/report_memory.h"
#include "shell/shell.h"
#include "shell/window_operations.h"

namespace tarnel::shell {

namespace {

using nlohmann::json;

// Replaces escapes of lone UTF-16 surrogates by U+FFFD, and invalid UTF-8 as
// well: the page's text may be cut inside a pair, and the call must still be
// read. Outside strings a backslash is a syntax error either way, so every
// backslash starts an escape here.
std::string mend_page_text(std::string_view text) {
  std::string valid = is_utf8(text) ? std::string(text) : utf8_lossy(text);
  auto unit_at = [&](size_t i) -> int {
    if (i + 6 > valid.size() || valid[i] != '\\' || valid[i + 1] != 'u') return -1;
    int v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
      char c = valid[k];
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return -1;
      v = v * 16 + d;
    }
    return v;
  };
  if (valid.find("\\u") == std::string::npos) return valid;
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size();) {
    if (valid[i] != '\\') {
      out += valid[i++];
      continue;
    }
    int unit = unit_at(i);
    if (unit < 0) {  // another escape (or a broken one): copied as it is
      out.append(valid, i, std::min<size_t>(2, valid.size() - i));
      i += 2;
      continue;
    }
    bool high = unit >= 0xD800 && unit <= 0xDBFF;
    bool low = unit >= 0xDC00 && unit <= 0xDFFF;
    int next = high ? unit_at(i + 6) : -1;
    if (high && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(valid, i, 12);
      i += 12;
    } else {
      out.append(high || low ? std::string_view("\\uFFFD") : std::string_view(valid).substr(i, 6));
      i += 6;
    }
  }
  return out;
}

// A first pass over a message, building no value: notes nesting past the
// depth limit, and keeps the top-level id for the answer to a refusal. It
// reads on past what is too deep (this reader keeps its nesting in a bit
// vector, not on the stack), so an id after deep arguments is still found.
struct MessageShape : nlohmann::json_sax<json> {
  int64_t depth = 0;
  bool too_deep = false;
  bool next_is_id = false;
  uint64_t id = 0;

  // Values other than unsigned numbers end up here, so an id that is negative, a fraction, text or
  // an object leaves 0, meaning none.
  bool value() {
    if (next_is_id) id = 0;  // a later "id" that is no id takes the place of an earlier one
    next_is_id = false;
    return true;
  }
  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t v) override {
    if (next_is_id) id = v;
    next_is_id = false;
    return true;
  }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t&) override { return value(); }
  bool binary(binary_t&) override { return value(); }
  // Calls value() before going deeper, so that an object or array given as the id uses up
  // next_is_id. It returns true even when too deep, because false would stop the reader.
  bool open() {
    value();
    if (++depth > kMaxPageMessageDepth) too_deep = true;
    return true;
  }
  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return --depth, true; }
  bool end_array() override { return --depth, true; }
  bool key(string_t& name) override {
    // Depth 1 is the message object itself; an "id" inside the arguments sits deeper and is
    // ignored.
    next_is_id = depth == 1 && name == "id";
    return true;
  }
  // Ends the pass as not well formed, but an id read before the error stays available.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};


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
  // True means that the call has been answered, with a refusal too: the comma expressions below
  // reject and then return true. The caller answers a false with "not found", so no branch may
  // reply and then return false.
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
    // A report is sent only when it changes: a page that listens now hears
    // the state it missed, after the reply (the bridge keeps that order).
    if (command == "plugin:event|listen")
      if (auto memory = app.state().get<ReportMemory>())
        if (auto last = memory->last(*event)) (void)app.emit_to(label, *event, *last);
    return true;
  }
  if (command == "plugin:event|emit") {
    auto event = args.string("event");
    if (!event) return reply.reject_text(event.error()), true;
    auto value = args.optional<json>("payload", to_json_arg);
    if (!value) return reply.reject_text(value.error()), true;
    // A call without a payload sends the event with null.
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
    // dump() throws on text that is not UTF-8; the catch turns this into a rejection, so the page
    // still gets its answer.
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
    // The label is that of the calling page, so this resizes the window the call came from.
    auto window = app.window(label);
    if (!window) return reply.reject_text("current webview is not a WebviewWindow"), true;
    answer(reply, window->set_size(LogicalSize{*width, *height}));
    return true;
  }
  return run_window_operation(app, label, command, payload, reply);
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
  // The copy is made while the lock is held, so the caller can walk through it without one.
  return {names_.begin(), names_.end()};
}

std::expected<PageCall, PageCallRefusal> parse_page_call(std::string_view text) {
  std::string mended = mend_page_text(text);
  MessageShape shape;
  // This pass comes before json::parse() so that a message nested past the limit is never built as
  // a value. Its depth result is tested first, because such a message may be broken as well.
  bool well_formed = json::sax_parse(mended, &shape);
  // Carries the id found by the first pass; 0 tells handle_page_message() that there is nobody to
  // answer.
  auto refuse = [&](std::string error) {
    return std::unexpected(PageCallRefusal{.id = shape.id, .error = std::move(error)});
  };
  if (shape.too_deep) return refuse(fmt::format("page call nested deeper than {} levels", kMaxPageMessageDepth));
  if (!well_formed) return refuse("page call is not a JSON object");
  // With exceptions switched off, a failed parse gives a discarded value instead of throwing.
  json message = json::parse(mended, nullptr, false);
  if (message.is_discarded() || !message.is_object()) return refuse("page call is not a JSON object");
  auto id = message.find("id");
  // Refuses -1, 1.5 and "7" as well as 0, which stands for "no id" in a refusal.
  if (id == message.end() || !id->is_number_unsigned() || id->get<uint64_t>() == 0)
    return refuse("page call without a positive integer id");
  auto cmd = message.find("cmd");
  if (cmd == message.end() || !cmd->is_string()) return refuse("page call without a command name");
  PageCall call{.id = id->get<uint64_t>(), .command = cmd->get<std::string>(), .payload = json(nullptr)};
  // A bytes body wins over args when both are present; with neither, the command gets an empty
  // object.
  if (auto bytes = message.find("bytes"); bytes != message.end()) {
    if (!bytes->is_string()) return refuse("page call with a bytes body that is not text");
    auto decoded = base64_decode(bytes->get_ref<const std::string&>());
    if (!decoded) return refuse("page call with a bytes body that is not base64");
    call.payload = std::move(*decoded);
  } else if (auto args = message.find("args"); args != message.end()) {
    call.payload = std::move(*args);
  } else {
    call.payload = json::object();
  }
  return call;
}

void handle_page_message(App& app, const AccessPolicy& access, const CommandHandler& handler,
                         PageSubscriptions& subscriptions, const std::string& label, bool local, std::string_view text,
                         const std::function<Reply(uint64_t id)>& reply_for) {
  auto call = parse_page_call(text);
  if (!call) {
    std::fprintf(stderr, "page call refused: %s\n", call.error().error.c_str());
    if (call.error().id != 0) reply_for(call.error().id).reject_text(call.error().error);
    return;
  }
  // The moves take only the command and the payload; the id is a plain number and can still be
  // read, whichever argument is evaluated first.
  dispatch_page_call(app, access, handler, subscriptions, label, local, std::move(call->command),
                     std::move(call->payload), reply_for(call->id));
}

std::string reply_message(uint64_t id, bool ok, std::string_view value_json) {
  // The doubled braces are fmt's escape for single ones. The value goes in as it is and must
  // already be JSON: id 7 with null gives {"kind":"reply","id":7,"ok":true,"value":null}.
  return fmt::format(R"({{"kind":"reply","id":{},"ok":{},"value":{}}})", id, ok ? "true" : "false", value_json);
}

std::string event_message(std::string_view event, std::string_view payload_json) {
  return fmt::format(R"({{"kind":"event","event":{},"payload":{}}})", json(std::string(event)).dump(), payload_json);
}

// Handed over as a microtask: a reply that reached the page before this
// script has its post settled but the carrier's reaction still queued, and
// must be seen first.
std::string receive_script(std::string_view message) {
  // Does nothing in a page without the bridge object. The message becomes part of the script as a
  // literal, so it must be complete JSON text.
  return fmt::format("window.__TARNEL_BRIDGE__&&queueMicrotask(()=>window.__TARNEL_BRIDGE__.receive({}))", message);
}

std::string not_allowed_text(std::string_view command) { return fmt::format("Command {} not allowed by ACL", command); }

std::string not_found_text(std::string_view command) { return fmt::format("Command {} not found", command); }

void dispatch_page_call(App& app, const AccessPolicy& access, const CommandHandler& handler,
                        PageSubscriptions& subscriptions, const std::string& label, bool local, std::string command,
                        Payload payload, Reply reply) {
  CommandScope scope;
  // The check comes before the name is looked up: a command that is refused here gets the "not
  // allowed" text even if it does not exist. Without a check the scope stays at its default.
  if (access.check) {
    auto granted = access.check(command, label, local);
    if (!granted) return reply.reject_text(not_allowed_text(command));
    scope = std::move(*granted);
  }
  // Names with this prefix never reach the application's handler, not even unknown ones.
  if (command.starts_with("plugin:")) {
    if (!run_shell_operation(app, scope, access, subscriptions, label, command, payload, reply))
      reply.reject_text(not_found_text(command));
    return;
  }
  // The command is copied because the "not found" text below still needs it, while the payload is
  // no longer needed and is moved.
  Invocation inv{.command = command, .payload = std::move(payload), .window_label = label, .reply = reply};
  bool taken = handler && handler(app, inv);
  // A handler that returns true is left to send its own answer. One that returns false after
  // replying must not cause a second reply, hence the test of sent().
  if (!taken && !reply.sent()) reply.reject_text(not_found_text(command));
}

}  // namespace tarnel::shell
