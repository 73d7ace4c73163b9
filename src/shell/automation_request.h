#pragma once
// The test hook's request lines, read without a toolkit: every member is
// checked for its type, so a malformed line gets an error answer instead of
// an exception in the thread that serves the socket.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace tarnel::shell {

struct AutomationRequest {
  enum class Op { Eval, Windows, Emit, Menu, Close, World };
  Op op = Op::Eval;
  std::string label = "main";  // Eval, Close
  std::string js;              // Eval
  std::string event;           // Emit
  std::string payload = "null";  // Emit: JSON text
  int count = 1;               // Emit
  std::string menu_id;         // Menu
  std::string change;          // World: a JSON object's text; empty: only read
};

// `id` is the request's id (null when there is none), filled in even when the
// line is refused so that the error answer can carry it.
Result<AutomationRequest> parse_automation_request(std::string_view line, nlohmann::json& id);

// The answer lines; never throw (text that is not UTF-8 is replaced).
std::string automation_ok(const nlohmann::json& id, const nlohmann::json& value);
std::string automation_error(const nlohmann::json& id, std::string_view text);

}  // namespace tarnel::shell
