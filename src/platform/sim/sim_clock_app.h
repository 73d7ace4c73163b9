#pragma once
// The simulated Clock app: its timers count down on a clock it is given (the
// world's virtual clock in tests, the real one in a scenario run), and its
// window shows them as UI Automation renders them: an ordered list of named
// elements, each timer as its time text followed by its start/pause button
// and its reset button. Pressing a button flips or resets its timer, and the
// button renames itself as the real app's do.
//
// Thread-safe: the watcher and the action workers may read and press at once.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tarnel::platform::sim {

// How the app writes a timer's remaining time: "Timer 1, 00:04:59", or the
// spoken form "4 minutes 59 seconds" (the label then a separate element).
enum class ClockTextForm { Digital, Spoken };
enum class ClockLanguage { English, Indonesian };

struct SimClockTimerSpec {
  std::string label = "Timer";
  uint32_t total_seconds = 300;
  std::optional<uint32_t> remaining_seconds;  // none: the total
  bool running = false;
};

// What a timer shows right now.
struct SimClockTimerView {
  uint32_t seconds = 0;  // remaining, rounded up as the app shows it
  bool running = false;
};

class SimClockApp {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit SimClockApp(std::function<TimePoint()> now);

  void set_form(ClockTextForm form);
  void set_language(ClockLanguage language);
  // Buttons off: the window shows its timers' texts but no buttons (as a
  // narrow layout does), so the running state cannot be read.
  void set_buttons(bool shown);
  // Named elements of the app's frame (title, navigation, "Add new timer",
  // ...), listed before the timers.
  void set_chrome(std::vector<std::string> names);
  void add_timer(SimClockTimerSpec spec);
  void remove_timers();

  std::vector<SimClockTimerView> timers() const;

  // The element list as UI Automation returns it now: keys stay the same for
  // the life of the app, names follow the timers.
  struct Element {
    uint64_t key;
    std::string name;
  };
  std::vector<Element> elements() const;
  // The name of one element now; none for a key the app does not know.
  std::optional<std::string> name(uint64_t key) const;
  // Presses a button: false for anything that is not a button.
  bool invoke(uint64_t key);

 private:
  struct Timer {
    std::string label;
    int64_t total_ms;
    int64_t remaining_ms;  // at `since` while running
    bool running;
    TimePoint since;
  };
  enum Role : uint64_t { kLabel = 0, kTime = 1, kToggle = 2, kReset = 3 };
  static constexpr uint64_t kRoles = 4;
  static constexpr uint64_t kChromeBase = 1u << 20;

  int64_t remaining_locked(const Timer& t, TimePoint now) const;
  std::string time_text_locked(const Timer& t, TimePoint now) const;
  std::string button_name_locked(const Timer& t, Role role, TimePoint now) const;
  std::optional<std::string> name_locked(uint64_t key, TimePoint now) const;

  mutable std::mutex mutex_;
  std::function<TimePoint()> now_;
  ClockTextForm form_ = ClockTextForm::Digital;
  ClockLanguage language_ = ClockLanguage::English;
  bool buttons_ = true;
  std::vector<std::string> chrome_;
  std::vector<Timer> timers_;
};

// Plain text of a time span as the app speaks it: "1 hour 5 minutes 30
// seconds", "1 jam 5 menit 30 detik"; zero parts left out, "0 seconds" for 0.
std::string spoken_duration(uint32_t seconds, ClockLanguage language);

}  // namespace tarnel::platform::sim
