#pragma once
// The process-wide state of the status commands: one object in managed
// state, registered by the setup sequence and read with
// `app.state().at<StatusState>()`, each member's rule beside its type.
#include <atomic>

#include "status/battery_saver.h"
#include "status/brightness.h"
#include "status/net_rates.h"
#include "status/radios.h"

namespace tarnel::status {

struct StatusState {
  NetSample NET_SAMPLE;
  AirplaneSaved AIRPLANE_SAVED;
  DdcLock DDC_LOCK;
  SavedBatteryThreshold SAVED_BATTERY_THRESHOLD;
  // Set once by the first `headset_watch_start` (an atomic swap), so
  // concurrent first calls start exactly one watcher.
  std::atomic<bool> HEADSET_WATCH_STARTED{false};
};

}  // namespace tarnel::status
