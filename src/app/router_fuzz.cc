// Fuzz target: arbitrary command names and payloads through the router on
// the headless shell. Every call the router takes must get exactly one reply
// (after its task ends); a call it does not take must get none.
//
// Input: the command name up to the first newline, then the payload: JSON
// when it parses, raw bytes otherwise.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "app/fuzz_bench.h"
#include "app/router.h"

namespace {
uint64_t next_id = 1;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& b = tarnel::app::fuzz::bench();
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t nl = input.find('\n');
  std::string name = input.substr(0, nl);
  std::string rest = nl == std::string::npos ? std::string() : input.substr(nl + 1);

  tarnel::shell::Payload payload;
  nlohmann::json parsed = nlohmann::json::parse(rest, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    payload = tarnel::shell::Bytes(rest.begin(), rest.end());
  } else if (name.starts_with("file_")) {
    // The file commands work on the scratch folder only (fuzz_bench.h).
    b.reset_scratch();
    payload = b.confine_file_paths(std::move(parsed));
  } else {
    payload = std::move(parsed);
  }

  uint64_t id = next_id++;
  tarnel::shell::Invocation inv{name, std::move(payload), "main", b.app.reply_channel("main", id)};
  bool handled = tarnel::app::command_handler(b.app, inv);
  b.settle(name);
  b.expect_replies(id, handled ? 1 : 0, name);
  return 0;
}
