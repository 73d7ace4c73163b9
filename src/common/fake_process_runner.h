#pragma once
// A scriptable runner for tests: answers by program name from the replies
// it was given, and records every command it saw.
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/process_runner.h"

namespace tarnel {

class FakeProcessRunner : public ProcessRunner {
 public:
  using Reply = std::function<Result<ProcessOutput>(const ProcessCommand&)>;

  // Every run of `program` (compared whole) gets this reply...
  void on(const std::string& program, Reply reply) {
    std::lock_guard lock(mutex_);
    always_[program] = std::move(reply);
  }
  // ...unless a one-time reply is queued for it: those come first, in order.
  void once(const std::string& program, Reply reply) {
    std::lock_guard lock(mutex_);
    queued_[program].push_back(std::move(reply));
  }
  // Shorthands for a plain reply.
  static Reply exits(int code, std::string out = "", std::string err = "") {
    return [=](const ProcessCommand&) -> Result<ProcessOutput> {
      ProcessOutput o;
      o.exit_code = code;
      o.out = out;
      o.err = err;
      return o;
    };
  }
  static Reply cannot_start(std::string error) {
    return [=](const ProcessCommand&) -> Result<ProcessOutput> { return fail(error); };
  }

  // A program with no reply cannot start, as a missing one.
  Result<ProcessOutput> run(const ProcessCommand& command) override {
    Reply reply;
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(command);
      auto& q = queued_[command.program];
      if (!q.empty()) {
        reply = std::move(q.front());
        q.pop_front();
      } else if (auto it = always_.find(command.program); it != always_.end()) {
        reply = it->second;
      }
    }
    if (!reply) return fail("No such file or directory (os error 2)");
    return reply(command);
  }

  Status start_detached(const ProcessCommand& command) override {
    auto r = run(command);
    if (!r) return fail(r.error());
    return ok();
  }

  std::vector<ProcessCommand> commands() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Reply> always_;
  std::map<std::string, std::deque<Reply>> queued_;
  std::vector<ProcessCommand> seen_;
};

}  // namespace tarnel
