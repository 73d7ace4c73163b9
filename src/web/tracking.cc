/*
 * Keeps the tracking consent, install id and location in a store and in a small JSON file.
 * load_tracking runs first: it reads the file, fills gaps in the record and puts it in the store;
 * until then the getter answers empty and the setters change nothing. A setter that changes the
 * record also saves it within the same store access. Session id, app version and consent time are
 * not written.
 */
#include "web/tracking.h"

#include <system_error>

#include "common/atomic_file.h"
#include "common/json_equal.h"
#include "common/read_file.h"
#include "common/uuid.h"

namespace tarnel::web {

using nlohmann::json;

json TrackingInfo::to_json() const {
  json out = json::object();
  out["consent"] = consent ? json(*consent) : json(nullptr);
  out["installId"] = installId ? json(*installId) : json(nullptr);
  return out;
}

std::string tracking_file_text(const TrackingState& record) {
  // nlohmann::json keeps object keys in byte order, as the file wants.
  json out = json::object();
  out["consent"] = record.consent ? json(*record.consent) : json(nullptr);
  out["installId"] = record.installId;
  out["location"] = record.location ? *record.location : json(nullptr);
  // One line without indent; invalid UTF-8 is replaced because dump would otherwise throw.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

Status save_tracking(const TrackingState& record) {
  return write_file_atomic(record.path, tracking_file_text(record));
}

TrackingState tracking_from_text(const std::string& text, std::filesystem::path path, std::string app_version) {
  json file = json::parse(text, nullptr, /*allow_exceptions=*/false);
  // A parse failure gives a discarded value, so broken text and a non-object both count as an
  // empty record; below, a field of the wrong type counts as missing.
  if (!file.is_object()) file = json::object();
  TrackingState r;
  r.path = std::move(path);
  auto id = file.find("installId");
  r.installId = (id != file.end() && id->is_string()) ? id->get<std::string>() : uuid_v4();
  r.sessionId = uuid_v4();
  r.appVersion = std::move(app_version);
  auto consent = file.find("consent");
  if (consent != file.end() && consent->is_boolean()) r.consent = consent->get<bool>();
  auto location = file.find("location");
  if (location != file.end() && location->is_object()) r.location = *location;
  return r;
}

void load_tracking(shell::App& app, AnalyticsState& state) {
  std::filesystem::path dir;
  if (auto data = app.directory(shell::Directory::Data)) {
    dir = *data;
  } else if (auto temp = app.directory(shell::Directory::Temp)) {
    dir = *temp;
  } else {
    dir = std::filesystem::temp_directory_path();
  }
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  auto path = dir / "tracking.json";

  remove_stale_temporaries(path);
  auto bytes = read_whole_file(path);
  std::string text = bytes.value_or("");
  // What cannot be used keeps its bytes before the new record replaces it:
  // its install id and a refused consent may be worth more than a new one.
  bool kept = true;
  // No file is the normal first start. Other read errors try to move the file out of the way, and
  // if that fails the new record is not written here.
  if (!bytes && bytes.error() != std::errc::no_such_file_or_directory) {
    kept = bool(move_aside(path));
  } else if (!text.empty() && !json::parse(text, nullptr, false).is_object()) {
    auto bad = path;
    bad += ".bad";
    // A copy to tracking.json.bad comes first; moving the file is the fallback.
    kept = write_file_atomic(bad, text) || move_aside(path);
  }
  TrackingState record = tracking_from_text(text, path, app.version());
  // Written back only when it would change; trouble with the file never stops
  // start-up.
  if (kept && tracking_file_text(record) != text) (void)save_tracking(record);
  state.TRACKING_STATE.with([&](std::optional<TrackingState>& slot) { slot = std::move(record); });
}

TrackingInfo tracking_get(TrackingStore& store) {
  return store.with([](std::optional<TrackingState>& r) {
    if (!r) return TrackingInfo{};
    return TrackingInfo{r->consent, r->installId};
  });
}

Status tracking_set_consent(TrackingStore& store, bool consent, MonoTime now) {
  return store.with([&](std::optional<TrackingState>& r) -> Status {
    if (!r) return ok();
    r->consent = consent;
    if (consent) {
      r->consentAt = now;
    } else {
      r->consentAt.reset();
      // Withdrawn consent takes the location with it, in memory and in the saved record.
      r->location.reset();
    }
    return save_tracking(*r);
  });
}

// True means the record changed. Without consent nothing is taken; an equal object, or a
// non-object when no location is set, gives false and no write. The result of the save is dropped,
// so true speaks of the memory only.
bool tracking_set_location(TrackingStore& store, const json& location) {
  return store.with([&](std::optional<TrackingState>& r) {
    if (!r || r->consent != std::optional<bool>(true)) return false;
    if (location.is_object()) {
      if (r->location && json_equal(*r->location, location)) return false;
      r->location = location;
    } else {
      if (!r->location) return false;
      r->location.reset();
    }
    (void)save_tracking(*r);
    return true;
  });
}

}  // namespace tarnel::web
