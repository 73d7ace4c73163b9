// Fuzz target: the page's whole path. A message as a page posts it is read
// (depth limit, lossy text), checked against the built-in access table for
// the window and origin it claims, and run as a shell operation or through
// the router. Every call whose id can be read gets exactly one reply, to that
// id; a message without a readable id gets none.
//
// Input: the first byte picks the sending window and whether the page is
// our own; the rest is the message text.
//
// The file commands work on a scratch folder only (fuzz_bench.h): a call
// to one of them that can be read is passed on rebuilt, its paths re-rooted
// there; everything else goes as it came.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/fuzz_bench.h"
#include "app/router.h"
#include "config/permissions.h"
#include "shell/page_bridge.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto& b = tarnel::app::fuzz::bench();
  static const bool wired = [&] {
    b.app.set_access_policy(tarnel::access_policy(tarnel::access_table()));
    b.app.set_command_handler(tarnel::app::command_handler);
    return true;
  }();
  (void)wired;
  if (size == 0) return 0;
  static const char* const kLabels[] = {"main", "settings", "radial", "other"};
  const char* label = kLabels[data[0] & 3];
  bool local = (data[0] & 4) == 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  auto parsed = tarnel::shell::parse_page_call(text);
  uint64_t id = parsed ? parsed->id : parsed.error().id;
  std::string confined;
  if (parsed && parsed->command.starts_with("file_")) {
    b.reset_scratch();
    if (const auto* args = std::get_if<nlohmann::json>(&parsed->payload)) {
      nlohmann::json call = {{"id", parsed->id}, {"cmd", parsed->command}, {"args", b.confine_file_paths(*args)}};
      confined = call.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      text = confined;
    }
  }
  b.app.page_message(label, text, local);
  b.settle(parsed ? parsed->command : std::string("an unreadable message"));
  b.expect_replies(id, id != 0 ? 1 : 0, parsed ? parsed->command : std::string("an unreadable message"));
  return 0;
}
