#pragma once
// The usage record behind the analytics heartbeat, its file tracking.json,
// and the consent and location changes the page hands over.
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "common/result.h"
#include "shell/shell.h"
#include "common/permit_notify.h"

namespace tarnel::web {

// HEARTBEAT_NOTIFY's kind: notify_one wakes the heartbeat or stores its permit.
using HeartbeatNotify = PermitNotify;

using MonoTime = std::chrono::steady_clock::time_point;

struct TrackingState {
  std::filesystem::path path;  // tracking.json
  std::string installId;
  std::string sessionId;        // new every start, never stored
  std::string appVersion;
  std::optional<bool> consent;  // none: never decided
  std::optional<MonoTime> consentAt;
  std::optional<nlohmann::json> location;  // always an object when present
  bool opened = false;                     // an "open" was accepted this run
};

// TRACKING_STATE: the optional record behind its mutex.
class TrackingStore {
 public:
  // Runs fn(std::optional<TrackingState>&) under the lock.
  template <typename F>
  auto with(F&& fn) {
    std::lock_guard lock(mutex_);
    return fn(record_);
  }

 private:
  std::mutex mutex_;
  std::optional<TrackingState> record_;
};

// The analytics state, created once and registered in managed state.
struct AnalyticsState {
  TrackingStore TRACKING_STATE;
  HeartbeatNotify HEARTBEAT_NOTIFY;
};

// The reply of tracking_get: both null before the start-up load.
struct TrackingInfo {
  std::optional<bool> consent;
  std::optional<std::string> installId;
  nlohmann::json to_json() const;
};

// The file form: {"consent":…,"installId":…,"location":…}, compact.
std::string tracking_file_text(const TrackingState& record);

// Writes tracking.json atomically (temporary file and rename), so a crash
// never leaves it half-written. The error is the OS error's text.
Status save_tracking(const TrackingState& record);

// Builds the record from the file's contents (empty or invalid text counts
// as an empty object).
TrackingState tracking_from_text(const std::string& text, std::filesystem::path path, std::string app_version);

// Start-up: resolves the data folder (the temporary folder when it cannot be
// resolved), removes temporaries of interrupted saves, reads tracking.json,
// saves it back in its normal form and puts the record in TRACKING_STATE.
// Text that is not a JSON object is first copied to tracking.json.bad (a file
// that cannot be read is moved aside to a free ".bad" name); when neither
// works, nothing is written back. Never fails.
void load_tracking(shell::App& app, AnalyticsState& state);

TrackingInfo tracking_get(TrackingStore& store);

// Sets consent: true also sets consentAt to now, false clears consentAt and
// the location. Saves when a record exists. The error is that of the save
// (none without a record).
Status tracking_set_consent(TrackingStore& store, bool consent, MonoTime now);

// Stores, replaces or clears the location while consent is true; saves on a
// change. Returns whether the stored location changed.
bool tracking_set_location(TrackingStore& store, const nlohmann::json& location);

}  // namespace tarnel::web
