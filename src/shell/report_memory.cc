/*
 * Keeps the newest payload under each event name, replacing the one before, and stores a report's
 * payload ahead of emitting it.
 */
#include "shell/report_memory.h"

#include "shell/shell.h"

namespace tarnel::shell {

void ReportMemory::remember(std::string_view event, std::string payload_json) {
  std::lock_guard lock(mutex_);
  auto it = last_.find(event);
  if (it == last_.end())
    last_.emplace(std::string(event), std::move(payload_json));
  else
    it->second = std::move(payload_json);
}

std::optional<std::string> ReportMemory::last(std::string_view event) const {
  std::lock_guard lock(mutex_);
  auto it = last_.find(event);
  if (it == last_.end()) return std::nullopt;
  // Copied while the lock is held, so a later remember cannot change what the caller got.
  return it->second;
}

Status emit_report(App& app, std::string_view event, const std::string& payload_json) {
  app.state().ensure<ReportMemory>()->remember(event, payload_json);
  return app.emit(event, payload_json);
}

}  // namespace tarnel::shell
