/*
 * Turns one line of JSON into a typed request and builds the JSON answer lines. The parser first
 * saves the request's id, then lets `op` decide which other members are read and checked; a member
 * that the chosen op doesn't use is ignored, whatever its type. Failures come back as error text,
 * which the caller can pass to automation_error with the saved id.
 */
#include "shell/automation_request.h"

#include <limits>

#include <fmt/format.h>

namespace tarnel::shell {

using nlohmann::json;

namespace {

// An optional text member: the fallback when absent, an error on another type.
Result<std::string> text_member(const json& request, const char* key, std::string fallback) {
  // Absent and null differ: a missing key gives the fallback, while an explicit null is an error.
  auto it = request.find(key);
  if (it == request.end()) return fallback;
  if (!it->is_string()) return fail(fmt::format("{} is not a string", key));
  return it->get<std::string>();
}

std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

Result<AutomationRequest> parse_automation_request(std::string_view line, json& id) {
  // Cleared first, so a line that isn't an object leaves null and not the id of an earlier
  // request.
  id = nullptr;
  json request = json::parse(line, nullptr, false);
  if (request.is_discarded() || !request.is_object()) return fail("not a JSON object");
  // Copied before any other member is checked, and with its type unchanged, so later refusals
  // still carry it.
  if (auto it = request.find("id"); it != request.end()) id = *it;

  AutomationRequest out;
  auto op = text_member(request, "op", "");
  if (!op) return fail(op.error());
  if (*op == "windows") {
    out.op = AutomationRequest::Op::Windows;
  } else if (*op == "emit") {
    out.op = AutomationRequest::Op::Emit;
    auto event = text_member(request, "event", "");
    if (!event) return fail(event.error());
    out.event = std::move(*event);
    // Takes any JSON type and stores it as text again; without the member the text stays "null".
    if (auto it = request.find("payload"); it != request.end()) out.payload = dump(*it);
    if (auto it = request.find("count"); it != request.end()) {
      // A number written as 1.0 is refused too. The unsigned case is compared as unsigned, because
      // a value above the int64 maximum would turn negative if read as signed. Zero is accepted.
      if (!it->is_number_integer()) return fail("count is not an integer");
      // Signed and unsigned integers alike; a burst has a sane size.
      if (it->is_number_unsigned() ? it->get<uint64_t>() > uint64_t(std::numeric_limits<int>::max())
                                   : it->get<int64_t>() < 0 || it->get<int64_t>() > std::numeric_limits<int>::max())
        return fail("count is out of range");
      // The range check above has to come first; it makes this narrowing lossless.
      out.count = int(it->get<int64_t>());
    }
  } else if (*op == "menu") {
    out.op = AutomationRequest::Op::Menu;
    auto menu_id = text_member(request, "menuId", "");
    if (!menu_id) return fail(menu_id.error());
    out.menu_id = std::move(*menu_id);
  } else if (*op == "close") {
    out.op = AutomationRequest::Op::Close;
    auto label = text_member(request, "label", "main");
    if (!label) return fail(label.error());
    out.label = std::move(*label);
  } else if (*op == "world") {
    out.op = AutomationRequest::Op::World;
    if (auto it = request.find("change"); it != request.end()) {
      if (!it->is_object()) return fail("change is not an object");
      out.change = dump(*it);
    }
  } else if (op->empty()) {
    // Reached both when `op` is missing and when it is an empty string.
    out.op = AutomationRequest::Op::Eval;
    auto js = request.find("js");
    // Required, unlike the other text members, though an empty string passes.
    if (js == request.end() || !js->is_string()) return fail("no js");
    out.js = js->get<std::string>();
    auto label = text_member(request, "label", "main");
    if (!label) return fail(label.error());
    out.label = std::move(*label);
  } else {
    return fail(fmt::format("unknown op {}", *op));
  }
  return out;
}

// Plain json sorts its keys, so the line reads id, ok, value.
std::string automation_ok(const json& id, const json& value) {
  return dump(json{{"id", id}, {"ok", true}, {"value", value}});
}

std::string automation_error(const json& id, std::string_view text) {
  return dump(json{{"id", id}, {"ok", false}, {"error", std::string(text)}});
}

}  // namespace tarnel::shell
