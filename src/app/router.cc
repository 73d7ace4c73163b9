/*
 * Looks a command up by name and runs it in the mode its table entry gives: inline on the caller's
 * thread, as a coroutine, or as prepared work on the blocking pool. Whatever the mode, the result
 * ends in `send_reply`, with handler exceptions first turned into error values by `thrown`.
 */
#include "app/router.h"

#include <memory>

namespace tarnel::app {

using nlohmann::json;

// Invalid UTF-8 is replaced, because the default error handler would throw here and the call would
// get no reply.
std::string reply_text(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }
std::string reply_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void send_reply(const shell::Reply& reply, const CommandResult& result, shell::Reply::Keep keep) {
  if (result) {
    reply.resolve(reply_text(*result), std::move(keep));
  } else {
    reply.reject(reply_text(result.error()), std::move(keep));
  }
}

// The pointer is kept by spawned tasks, so the table must outlive them.
const CommandEntry* find_command(std::string_view name) {
  for (const auto& e : command_table()) {
    if (e.name == name) return &e;
  }
  return nullptr;
}

namespace {

json pool_failure_value(PoolFailure kind) {
  static constexpr const char* kText = "the command's work ended without a result";
  // File commands get an object with a message key and its variables; others get the bare text.
  if (kind == PoolFailure::FileMessage) return json{{"key", "fileErr.detail"}, {"vars", {{"detail", kText}}}};
  return json(kText);
}

// Handlers answer with values; anything thrown still ends in one reply.
CommandResult thrown(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return error_text(ex.what());
  } catch (...) {
    return error_text("unknown error");
  }
}

Task<void> run_async(const CommandEntry* entry, Call call, shell::Reply reply) {
  std::optional<CommandResult> result;
  // Taken before `call` is moved away, so that what it points to can still be reached for the
  // reply.
  auto keeps = call.answer_keeps;
  try {
    result.emplace(co_await entry->run_async(std::move(call)));
  } catch (...) {
    result.emplace(thrown(std::current_exception()));
  }
  // Sent outside the try, so a failure in sending is not caught and answered a second time.
  send_reply(reply, *result, std::move(*keeps));
}

Task<void> run_blocking(const CommandEntry* entry, Call call, shell::Reply reply, Runtime* runtime) {
  std::expected<BlockingWork, json> work;
  try {
    work = entry->prepare(call);
  } catch (...) {
    // `thrown` always returns an error, which makes `error()` valid here.
    work = std::unexpected(thrown(std::current_exception()).error());
  }
  if (!work) {
    send_reply(reply, std::unexpected(std::move(work.error())));
    co_return;
  }
  // An empty optional means the pool ended the work without a result; a command's own error comes
  // inside it.
  std::optional<CommandResult> result = co_await runtime->blocking(std::move(*work));
  send_reply(reply, result ? std::move(*result) : CommandResult(std::unexpected(pool_failure_value(entry->pool_failure))));
}

}  // namespace

bool command_handler(shell::App& app, shell::Invocation& inv) {
  const CommandEntry* entry = find_command(inv.command);
  // No reply is sent for an unknown name; false leaves that to the caller.
  if (entry == nullptr) return false;
  run_command(app, inv, *entry);
  return true;
}

void run_command(shell::App& app, shell::Invocation& inv, const CommandEntry& command) {
  const CommandEntry* entry = &command;
  // The payload is moved out, so `inv.payload` must not be read after this.
  Call call{app, inv.command, std::move(inv.payload), inv.window_label};
  if (entry->mode == Mode::Inline) {
    CommandResult result;
    try {
      result = entry->run_inline(call);
    } catch (...) {
      result = thrown(std::current_exception());
    }
    send_reply(inv.reply, result);
    return;
  }
  // Checked after the inline branch, so inline commands work without a runtime.
  auto runtime = app.state().get<Runtime>();
  if (!runtime) {
    send_reply(inv.reply, error_text("async runtime is not running"));
    return;
  }
  if (entry->mode == Mode::Async) {
    runtime->spawn(run_async(entry, std::move(call), inv.reply));
  } else {
    // The task gets a plain pointer and does not keep the runtime alive; `inv.reply` is copied
    // because the task can outlast `inv`.
    runtime->spawn(run_blocking(entry, std::move(call), inv.reply, runtime.get()));
  }
}

}  // namespace tarnel::app
