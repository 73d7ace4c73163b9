#pragma once
// Page calls for the command tests: one call from a window through the
// router, as the page makes it, and the reply it gets.
#include <memory>
#include <string>
#include <utility>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/router.h"
#include "common/runtime.h"
#include "shell/fake/fake_shell.h"

namespace tarnel::app::testing {

struct PageCaller {
  shell::fake::FakeApp& app;
  // Drained after each call so that blocking work has replied; null for
  // commands that answer inline.
  std::shared_ptr<Runtime> runtime;
  uint64_t next_id = 1;

  // The reply's (ok, JSON text); a test failure and {false, ""} without one.
  std::pair<bool, std::string> operator()(const std::string& command, nlohmann::json payload = nlohmann::json::object(),
                                          const std::string& label = "main") {
    uint64_t id = next_id++;
    shell::Invocation inv{command, std::move(payload), label, app.reply_channel(label, id)};
    EXPECT_TRUE(command_handler(app, inv)) << command;
    if (runtime) {
      EXPECT_TRUE(runtime->drain());
    }
    for (const auto& m : app.page_messages())
      if (m.kind == shell::fake::PageMessage::Kind::Reply && m.call_id == id) return {m.ok, m.json};
    ADD_FAILURE() << "no reply to " << command;
    return {false, ""};
  }
};

}  // namespace tarnel::app::testing
