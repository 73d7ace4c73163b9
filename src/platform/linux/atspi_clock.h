#pragma once
// The Clock app on a Linux desktop: GNOME Clocks' timers read and pressed
// through the accessibility bus (AT-SPI over GDBus), shown to the Clock
// reader as the element list it reads on Windows:
// - each timer row of the timer page's list gives its remaining time, with
//   the thin spaces and the ratio sign of the app's "00 ∶ 04 ∶ 59" made
//   plain ("00:04:59"), then the buttons the row shows now, each named by
//   its description ("Pause", "Start", "Reset", "Delete", or the user's
//   language) since the app names its icon buttons after their widget type;
// - a button counts as shown only when it contains its own centre: the app
//   keeps the hidden one of Pause/Start with the same states and its last
//   position, and pressing that one acts on the timer a second time;
// - the timer set-up panel (its presets "1 m" … "1 h" would read as timers)
//   and the timers' names (a name may hold a button word or a time) are
//   left out.
//
// Service: the accessibility bus that org.a11y.Bus on the session bus names
// (never started by us: found when its launcher appears), the registry's
// list of applications, and the application named "org.gnome.clocks".
// Vanishing: the registry's ChildrenChanged and the bus's NameOwnerChanged
// mark the application list stale, and it is read again at the next lookup;
// a launcher that comes back is connected to again. Between those signals a
// lookup asks nothing, so a desktop without the app costs no call.
// Time limits: every call 2 s, and one reading's calls 4 s together; the
// first failing call ends that reading (nothing read) and forgets what was
// found inside the window. Neither the launcher's answer nor the
// accessibility bus is waited for: a lookup before they came finds no app.
// Bounds: one reading looks at most at 3000 nodes, each once (a tree that
// lists a node under itself ends); texts, children, rows and buttons are
// capped. A reading that runs past its nodes or its time has read nothing:
// it fails, as a failing call does, and is never taken for a page without
// timers. A window without the timer list, or whose search ran past the
// budget, is not searched again until the app's own tree changes
// (ChildrenChanged sent by the app, which it sends once we registered for
// it; another program's changes are not the app's), or 10 s later; until
// then a reading answers as that search did (no timers, or failed).
//
// Safe for concurrent use: the watcher and the action workers each read
// through their own sessions; readings and presses take turns.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock_app.h"
#include "platform/linux/buses/dbus.h"
#include "platform/linux/desktop_platform.h"

namespace tarnel::platform::linux_desktop {

inline constexpr std::string_view kClocksAppName = "org.gnome.clocks";

// One accessible object: its owner on the accessibility bus and its path.
class AtspiWalk;

struct AtspiRef {
  std::string bus;
  std::string path;
  bool operator==(const AtspiRef&) const = default;
};

class AtspiClock : public ClockApp, public UiAutomation, public std::enable_shared_from_this<AtspiClock> {
 public:
  // What one reading of an application's tree may take, all its calls
  // together, whatever the application answers.
  static constexpr std::chrono::milliseconds kReadingLimit{4000};

  // Watches the session bus for the accessibility bus's launcher. A test
  // that reads a large tree on a loaded machine may allow its readings more.
  static std::shared_ptr<AtspiClock> open(std::shared_ptr<Bus> session,
                                          std::chrono::milliseconds reading_limit = kReadingLimit);
  ~AtspiClock() override;

  // Whether the launcher of the accessibility bus is on the session bus now.
  bool launcher_present() const;

  std::vector<uint32_t> find_pids() override;
  std::optional<Hwnd> find_window(const std::vector<uint32_t>& pids) override;
  bool is_minimized(Hwnd window) override;
  std::shared_ptr<UiAutomation> automation() override { return shared_from_this(); }
  // Always succeeds: the bus is reached lazily by the lookups.
  Result<std::unique_ptr<UiaClient>> create() override;

  // One element of the window as the reader sees it.
  struct Element {
    AtspiRef ref;
    std::string name;
  };
  // The timer rows of the window `find_window` gave, read now.
  Result<std::vector<Element>> read_timers(Hwnd window);
  // DoAction(0) on a button.
  Status press(const AtspiRef& ref);

 private:
  // Set by the bus handlers (on the buses' signal threads), read by the
  // lookups: handlers never take mutex_, which is held across calls.
  struct Signals {
    std::atomic<bool> reconnect{false};   // the launcher came, went or changed owner
    std::atomic<bool> apps_stale{true};   // the application list may have changed
    std::atomic<bool> tree_changed{false};  // the Clock app's tree changed
    std::mutex owner_mutex;
    std::string launcher_owner;           // under owner_mutex; empty: none
    // Under owner_mutex: the Clock app's name on the accessibility bus, set
    // by the lookup that finds the app (empty while there is none); only its
    // ChildrenChanged set tree_changed.
    std::string app_bus;
    // Under owner_mutex: the launcher's answer to GetAddress, set by its
    // reply and taken by the next lookup.
    std::optional<Result<std::string>> address;
  };
  // What a timer row holds, found once per row (the row's widgets live as
  // long as the timer).
  struct Row {
    std::optional<AtspiRef> time;
    std::vector<Element> buttons;  // every button of the row, shown or not
  };

  AtspiClock(std::shared_ptr<Bus> session, std::chrono::milliseconds reading_limit);

  std::shared_ptr<Bus> connected_locked();
  void forget_window_locked();
  Result<std::optional<AtspiRef>> find_timer_list_locked(AtspiWalk& walk, const AtspiRef& window);
  Result<Row> read_row_locked(AtspiWalk& walk, const AtspiRef& row);

  std::shared_ptr<Bus> session_;
  const std::chrono::milliseconds reading_limit_;
  unsigned launcher_watch_ = 0;
  std::shared_ptr<Signals> signals_ = std::make_shared<Signals>();

  // Under mutex_, held for a whole lookup, reading or press.
  std::mutex mutex_;
  std::shared_ptr<Bus> a11y_;
  struct App {
    AtspiRef root;
    uint32_t pid = 0;
  };
  std::optional<App> app_;
  std::optional<AtspiRef> window_;  // the app's frame, and the handle it was given
  Hwnd window_handle_ = 0;
  Hwnd next_handle_ = 1;
  std::optional<AtspiRef> list_;     // the timer page's list inside window_
  std::map<std::string, Row> rows_;  // by row path, inside list_
  // When the window was found without the timer list, and whether that
  // search ran past the budget (could not read) or ended (no list).
  std::optional<std::chrono::steady_clock::time_point> list_missing_since_;
  bool list_unreadable_ = false;
};

// Lays the AT-SPI Clock app over `base` when there is a session bus (which
// may still be connecting).
void adopt_clock_app(Platform& base, std::vector<FacilityState>& states, const Result<std::shared_ptr<Bus>>& session);

}  // namespace tarnel::platform::linux_desktop
