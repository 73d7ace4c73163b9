/*
 * Keeps a set of countdown timers and shows them as a flat list of named elements, each reached by
 * a numeric key. No timer ticks: the time left is worked out from the clock when asked for, and
 * stored anew only when a button is invoked. elements() builds the keys that name() and invoke()
 * take apart again, so the three must agree on the layout. Methods that need the time read it
 * before taking mutex_, and the _locked helpers expect the mutex to be held.
 */
#include "platform/sim/sim_clock_app.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace tarnel::platform::sim {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

struct Words {
  const char* hour;
  const char* hours;
  const char* minute;
  const char* minutes;
  const char* second;
  const char* seconds;
  const char* pause;
  const char* start;
  const char* reset;
};

constexpr Words kEnglish{"hour", "hours", "minute", "minutes", "second", "seconds", "Pause", "Start", "Reset"};
constexpr Words kIndonesian{"jam", "jam", "menit", "menit", "detik", "detik", "Jeda", "Mulai", "Atur ulang"};

const Words& words(ClockLanguage l) { return l == ClockLanguage::Indonesian ? kIndonesian : kEnglish; }

// Rounds up, so 1 ms left still shows 1 second, 1001 ms shows 2, and 0 appears only when the time
// is up.
uint32_t shown_seconds(int64_t remaining_ms) { return uint32_t((std::max<int64_t>(0, remaining_ms) + 999) / 1000); }

}  // namespace

// Leaves out units that are zero: 3605 gives "1 hour 5 seconds" in English. A duration of 0 still
// yields "0 seconds" rather than an empty text.
std::string spoken_duration(uint32_t seconds, ClockLanguage language) {
  const Words& w = words(language);
  uint32_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  std::vector<std::string> parts;
  if (h) parts.push_back(fmt::format("{} {}", h, h == 1 ? w.hour : w.hours));
  if (m) parts.push_back(fmt::format("{} {}", m, m == 1 ? w.minute : w.minutes));
  if (s || parts.empty()) parts.push_back(fmt::format("{} {}", s, s == 1 ? w.second : w.seconds));
  return fmt::format("{}", fmt::join(parts, " "));
}

SimClockApp::SimClockApp(std::function<TimePoint()> now) : now_(std::move(now)) {}

void SimClockApp::set_form(ClockTextForm form) {
  std::lock_guard lock(mutex_);
  form_ = form;
}
void SimClockApp::set_language(ClockLanguage language) {
  std::lock_guard lock(mutex_);
  language_ = language;
}
void SimClockApp::set_buttons(bool shown) {
  std::lock_guard lock(mutex_);
  buttons_ = shown;
}
void SimClockApp::set_chrome(std::vector<std::string> names) {
  std::lock_guard lock(mutex_);
  chrome_ = std::move(names);
}

void SimClockApp::add_timer(SimClockTimerSpec spec) {
  auto now = now_();
  std::lock_guard lock(mutex_);
  int64_t total = int64_t(spec.total_seconds) * 1000;
  int64_t remaining = spec.remaining_seconds ? int64_t(*spec.remaining_seconds) * 1000 : total;
  timers_.push_back(Timer{spec.label, total, remaining, spec.running, now});
}

// Keys are positions, so one kept from before may name a timer added later in the same place.
void SimClockApp::remove_timers() {
  std::lock_guard lock(mutex_);
  timers_.clear();
}

// remaining_ms is the time left as of since. With 60000 stored and 1500 ms gone by, a running
// timer has 58500 left; a stopped one keeps its stored value.
int64_t SimClockApp::remaining_locked(const Timer& t, TimePoint now) const {
  if (!t.running) return t.remaining_ms;
  return std::max<int64_t>(0, t.remaining_ms - duration_cast<milliseconds>(now - t.since).count());
}

std::vector<SimClockTimerView> SimClockApp::timers() const {
  auto now = now_();
  std::lock_guard lock(mutex_);
  std::vector<SimClockTimerView> out;
  for (auto& t : timers_) {
    int64_t r = remaining_locked(t, now);
    // A timer that has run out keeps its running flag until invoked, so it is reported as running
    // only while time is left.
    out.push_back({shown_seconds(r), t.running && r > 0});
  }
  return out;
}

std::string SimClockApp::time_text_locked(const Timer& t, TimePoint now) const {
  uint32_t s = shown_seconds(remaining_locked(t, now));
  if (form_ == ClockTextForm::Spoken) return spoken_duration(s, language_);
  // For 3725 seconds the time part reads 01:02:05.
  return fmt::format("{}, {:02}:{:02}:{:02}", t.label, s / 3600, s / 60 % 60, s % 60);
}

std::string SimClockApp::button_name_locked(const Timer& t, Role role, TimePoint now) const {
  const Words& w = words(language_);
  if (role == kReset) return w.reset;
  // A finished timer offers to start again.
  return t.running && remaining_locked(t, now) > 0 ? w.pause : w.start;
}

// Keys from kChromeBase up index chrome_, 0 names nothing, and the rest are timer index * kRoles +
// role + 1. A key past the end of either list gives none.
std::optional<std::string> SimClockApp::name_locked(uint64_t key, TimePoint now) const {
  if (key >= kChromeBase) {
    size_t i = key - kChromeBase;
    if (i < chrome_.size()) return chrome_[i];
    return std::nullopt;
  }
  if (key == 0) return std::nullopt;
  size_t i = (key - 1) / kRoles;
  auto role = Role((key - 1) % kRoles);
  if (i >= timers_.size()) return std::nullopt;
  const Timer& t = timers_[i];
  switch (role) {
    case kLabel: return t.label;
    case kTime: return time_text_locked(t, now);
    case kToggle:
    case kReset: return button_name_locked(t, role, now);
  }
  return std::nullopt;
}

std::vector<SimClockApp::Element> SimClockApp::elements() const {
  auto now = now_();
  std::lock_guard lock(mutex_);
  std::vector<Element> out;
  for (size_t j = 0; j < chrome_.size(); ++j) out.push_back({kChromeBase + j, chrome_[j]});
  for (size_t i = 0; i < timers_.size(); ++i) {
    auto add = [&](Role role) {
      uint64_t key = i * kRoles + role + 1;
      // The key was just built from an existing timer under the same lock, so a name is there to
      // dereference.
      out.push_back({key, *name_locked(key, now)});
    };
    // The spoken text does not contain the label, so the label gets an element of its own.
    if (form_ == ClockTextForm::Spoken) add(kLabel);
    add(kTime);
    if (buttons_) {
      add(kToggle);
      add(kReset);
    }
  }
  return out;
}

std::optional<std::string> SimClockApp::name(uint64_t key) const {
  auto now = now_();
  std::lock_guard lock(mutex_);
  return name_locked(key, now);
}

// Presses a button and tells whether there was one to press; hidden buttons, labels and times are
// refused.
bool SimClockApp::invoke(uint64_t key) {
  auto now = now_();
  std::lock_guard lock(mutex_);
  if (key == 0 || key >= kChromeBase || !buttons_) return false;
  size_t i = (key - 1) / kRoles;
  auto role = Role((key - 1) % kRoles);
  if (i >= timers_.size() || (role != kToggle && role != kReset)) return false;
  Timer& t = timers_[i];
  int64_t r = remaining_locked(t, now);
  if (role == kReset) {
    t.remaining_ms = t.total_ms;
    t.running = false;
  } else if (t.running && r > 0) {
    // Pausing stores the time left now, before the running flag that remaining_locked depends on
    // is cleared.
    t.remaining_ms = r;
    t.running = false;
  } else {
    // A paused timer resumes where it stopped, while one that has run out starts over from its
    // full length.
    t.remaining_ms = r > 0 ? r : t.total_ms;
    t.running = true;
  }
  // Must follow each change of remaining_ms; with an old since, a resumed timer would also lose
  // the time it spent paused.
  t.since = now;
  return true;
}

}  // namespace tarnel::platform::sim
