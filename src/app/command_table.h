#pragma once
// The one command table: every command the pages may call, with the way it
// runs and its handler. A feature adds its commands here; a name that is not
// in the table answers "Command {name} not found".
#include <expected>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/args.h"
#include "common/runtime.h"
#include "shell/command.h"
#include "shell/shell.h"

namespace tarnel::app {

// A command's value, or its error value: an error text as a JSON string, or
// a FileMessage object for the file tools that answer with one. Objects keep
// the order their members were added in (the settings record's key order).
using CommandResult = std::expected<nlohmann::ordered_json, nlohmann::ordered_json>;

inline CommandResult error_text(std::string text) { return std::unexpected(nlohmann::ordered_json(std::move(text))); }
inline CommandResult null_reply() { return nlohmann::ordered_json(nullptr); }

// One call as a handler sees it. Async handlers get their own copy.
struct Call {
  shell::App& app;
  std::string command;
  shell::Payload payload;
  std::string window_label;
  // What the answer keeps on its way to the page (see shell::Reply::Keep);
  // shared by the copies of one call, set by the handler.
  std::shared_ptr<shell::Reply::Keep> answer_keeps = std::make_shared<shell::Reply::Keep>();

  Args args() const { return Args(command, payload); }
};

enum class Mode {
  Inline,    // runs on the main thread before the router returns
  Async,     // a task on the shared runtime that awaits its work
  Blocking,  // a task that hands its work to the blocking pool
};

// How a blocking command answers when its pool job ends without a result.
enum class PoolFailure { Text, FileMessage };

using BlockingWork = std::function<CommandResult()>;

struct CommandEntry {
  std::string_view name;
  Mode mode;
  CommandResult (*run_inline)(Call&) = nullptr;
  Task<CommandResult> (*run_async)(Call) = nullptr;
  // Reads the arguments (in the task) and returns the work for the pool, or
  // the argument error.
  std::expected<BlockingWork, nlohmann::json> (*prepare)(Call&) = nullptr;
  PoolFailure pool_failure = PoolFailure::Text;
};

std::span<const CommandEntry> command_table();

// Exact, case-sensitive match: first by length, then byte for byte.
const CommandEntry* find_command(std::string_view name);

}  // namespace tarnel::app
