#pragma once
// The process-wide state of the status commands: one object in managed
// state, registered by the setup sequence and read with
// `app.state().at<StatusState>()`, each member's rule beside its type.
#include <atomic>
#include <mutex>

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
  // Set by the `headset_watch_start` whose thread started, once that
  // thread exists; starts are serialised by HEADSET_WATCH_START_LOCK, so
  // concurrent first calls start exactly one watcher and a failed start can
  // be retried. Read without the lock.
  std::atomic<bool> HEADSET_WATCH_STARTED{false};
  std::mutex HEADSET_WATCH_START_LOCK;
};

}  // namespace tarnel::status
