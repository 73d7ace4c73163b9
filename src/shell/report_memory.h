#pragma once
// The last payload of each report: a state that the native side tells the
// pages only when it changes (the media rounds, the Clock reading). A page
// that starts listening to a report (its first load, or a reload after its
// web process died) is handed the last payload at once, so that nothing has
// to be sent again while the state holds.
//
// The registry's ReportMemory is made by the first report. Reporting
// threads write it through emit_report; the main thread reads it when a
// page listens (page_bridge.cc). Its mutex is held only to copy or replace
// one payload, and nothing else is called while it is held.
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "common/result.h"

namespace tarnel::shell {

class App;

class ReportMemory {
 public:
  void remember(std::string_view event, std::string payload_json);
  std::optional<std::string> last(std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> last_;
};

// Remembers the payload, then emits it to every page: remembered first, so
// that a page listening meanwhile hears it either way.
Status emit_report(App& app, std::string_view event, const std::string& payload_json);

}  // namespace tarnel::shell
