#pragma once
// External monitors over DDC/CI through Debian's `ddcutil` program, run
// through the product's process runner (it is GPL: run, never linked). It
// reads the I2C buses of the graphics card (/dev/i2c-*, open to the user
// where the i2c group or a udev rule allows it).
//
// The displays are detected once per process (`ddcutil detect --terse`,
// started by the first enumeration): a monitor plugged in later is found at
// the next start. A detection that fails (ddcutil cannot run, ends in error,
// say before the i2c-dev module is loaded, or runs out of time) is no
// answer: it is made again at an enumeration once kDdcDetectRetryFirst has
// passed, the wait doubling after each failure up to kDdcDetectRetryMost, so
// a machine without DDC/CI pays a run every ten minutes at most. A detection
// takes seconds (up to kDdcDetectLimit) while the brightness commands hold
// their lock over the enumeration, so it runs on a thread of its own, one at
// a time, and its result is published when it ends: until then an
// enumeration finds no display and the commands go the next way (the quick
// menu's next poll finds the monitors). Each display is then addressed by
// its I2C bus, which spares ddcutil a detection of its own on every run. Brightness is VCP feature 0x10: read with `getvcp 10 --terse`,
// written with `setvcp 10 <value>`. Every run has a time limit, and a
// display that does not answer in it reads as failed.
//
// Readings are kept for kDdcReadingFresh, shorter than the quick menu's
// brightness poll: each poll still asks the monitor, while the enumeration
// that starts a change reuses the poll's reading instead of talking to the
// bus twice. A value written replaces the kept reading.
//
// Safe for concurrent use (one mutex, never held over a detection; the
// callers serialise DDC/CI under DDC_LOCK anyway). Handles stay valid for
// the life of the object.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/process_runner.h"
#include "platform/display_brightness.h"

namespace tarnel::platform::linux_desktop {

// A detection probes every bus, with the protocol's waits on each.
inline constexpr std::chrono::milliseconds kDdcDetectLimit{15000};
// The waits before a failed detection is made again.
inline constexpr std::chrono::seconds kDdcDetectRetryFirst{30};
inline constexpr std::chrono::seconds kDdcDetectRetryMost{600};
// One feature read or write, retries included.
inline constexpr std::chrono::milliseconds kDdcVcpLimit{3000};
inline constexpr std::chrono::milliseconds kDdcReadingFresh{2000};
// ddcutil's reports are a few lines a display.
inline constexpr size_t kDdcOutputCapBytes = 64 * 1024;
inline constexpr size_t kMaxDdcDisplays = 16;

struct DdcDisplay {
  int bus = 0;        // /dev/i2c-<bus>
  std::string model;  // the EDID's model name
  bool operator==(const DdcDisplay&) const = default;
};

// The displays of `ddcutil detect --terse` that answered DDC/CI ("Display
// <n>" blocks with an I2C bus; invalid and phantom displays are left out),
// in its order, at most kMaxDdcDisplays.
std::vector<DdcDisplay> parse_ddc_detect(std::string_view report);
// `ddcutil getvcp 10 --terse`: "VCP 10 C <current> <maximum>"; the minimum
// of a continuous feature is 0.
Result<MonitorBrightness> parse_ddc_brightness(std::string_view report);

class DdcMonitors {
 public:
  using Now = std::function<std::chrono::steady_clock::time_point()>;
  // Where a detection runs: on a thread of its own, so that no enumeration
  // waits for it; or on the thread of the enumeration that found it due,
  // outside the lock, which then finds its displays (tests of the schedule).
  enum class Detecting { InBackground, InCaller };
  // `program`: the ddcutil to run (a path found on the search path).
  DdcMonitors(std::shared_ptr<ProcessRunner> programs, std::string program,
              Now now = [] { return std::chrono::steady_clock::now(); }, Detecting detecting = Detecting::InBackground);
  // Waits for a detection that runs.
  ~DdcMonitors();
  DdcMonitors(const DdcMonitors&) = delete;
  DdcMonitors& operator=(const DdcMonitors&) = delete;

  // One Hmonitor per display that answered DDC/CI at the detection; starts
  // one when it is due and none runs.
  std::vector<Hmonitor> enumerate();
  // The one physical monitor of a display (its model name).
  Result<std::vector<PhysicalMonitor>> physical(Hmonitor monitor);
  Result<MonitorBrightness> get(PhysicalMonitorHandle monitor);
  Status set(PhysicalMonitorHandle monitor, uint32_t value);

 private:
  struct Display {
    DdcDisplay found;
    std::optional<std::chrono::steady_clock::time_point> read_at;
    Result<MonitorBrightness> reading = fail("");
  };
  Result<ProcessOutput> run(std::vector<std::string> args, std::chrono::milliseconds limit);
  // Runs ddcutil's detection without the lock and publishes what it found
  // under it.
  void detect();
  // The display behind a handle; none when there is no such display.
  Display* display(uint64_t handle);

  std::shared_ptr<ProcessRunner> programs_;
  std::string program_;
  Now now_;
  const Detecting detecting_where_;
  // Guards everything below: the displays of the detection, kept once it
  // succeeded, each with its last reading; whether a detection runs (never
  // two at once); after a failed one, when the next may be made and the
  // wait after that; the thread of the last detection, started and joined
  // under it.
  std::mutex mutex_;
  std::vector<Display> displays_;
  bool detected_ = false;
  bool detecting_ = false;
  std::optional<std::chrono::steady_clock::time_point> detect_again_at_;
  std::chrono::seconds detect_wait_ = kDdcDetectRetryFirst;
  std::thread detection_;
};

}  // namespace tarnel::platform::linux_desktop
