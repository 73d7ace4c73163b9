#pragma once
// The command router: the shell hands it every page call that names none of
// the shell's own facilities.
#include <string>

#include <nlohmann/json.hpp>

#include "app/command_table.h"
#include "shell/command.h"
#include "shell/shell.h"

namespace tarnel::app {

// True when the name matched a command: the call then gets exactly one reply,
// now (inline) or when its task ends. False leaves the reply to the shell.
// Async and blocking commands need the Runtime in managed state; without it
// they answer with an error text.
bool command_handler(shell::App& app, shell::Invocation& inv);

// Runs one matched command in its mode (the second half of command_handler).
void run_command(shell::App& app, shell::Invocation& inv, const CommandEntry& entry);

// Compact JSON text of a value, invalid UTF-8 replaced.
std::string reply_text(const nlohmann::json& value);
std::string reply_text(const nlohmann::ordered_json& value);

// Sends a command's outcome on the call's reply channel.
void send_reply(const shell::Reply& reply, const CommandResult& result, shell::Reply::Keep keep = nullptr);

}  // namespace tarnel::app
