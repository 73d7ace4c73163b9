#pragma once
// Our simulated Windows: one world of monitors, windows in z-order, processes,
// a cursor, a framebuffer, application bars and UI Automation trees, with a
// virtual clock, failure injection and a log of the calls that change things.
// Tests fill it in code; a run on Linux loads it from a scenario file and may
// take the cursor, buttons, pixels, monitors and our own window from the
// running display (HostFacts).
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/callback_list.h"
#include "platform/host_facts.h"
#include "platform/platform.h"
#include "platform/sim/sim_audio.h"
#include "platform/sim/sim_media.h"
#include "platform/sim/sim_clock_app.h"
#include "platform/sim/sim_devices.h"
#include "platform/sim/sim_shell_folders.h"
#include "platform/sim/sim_word.h"

namespace tarnel::platform::sim {

// The virtual clock of the tests: starts at an arbitrary steady time and moves
// only when advanced.
class VirtualClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  time_point now() const;
  void advance(std::chrono::nanoseconds d);

 private:
  mutable std::mutex mutex_;
  time_point now_ = time_point{} + std::chrono::hours(1);
};

struct SimMonitor {
  ScreenRect rect;
  ScreenRect work;  // without application bars
  uint32_t dpi = 96;
  bool primary = false;
};

struct SimUiaNode {
  std::optional<ScreenRect> rect;  // none: the query fails
  int control_type = 50033;        // a pane
  std::vector<SimUiaNode> children;
};

struct SimWindow {
  Hwnd hwnd = 0;
  std::string class_name;
  std::string title{};
  uint32_t pid = 0;
  std::optional<ScreenRect> rect = ScreenRect{};  // none: GetWindowRect fails
  bool visible = true;
  bool minimized = false;
  uint32_t cloaked = 0;
  uint32_t ex_style = 0;                 // WS_EX_TOPMOST decides its band
  std::optional<ScreenRect> frame{};     // extended frame bounds; none: query fails
  uint32_t dpi = 0;                      // 0: the DPI of its monitor
  std::optional<SimUiaNode> uia{};       // the window's element tree
  // A child window (an item view inside the desktop or a folder window): hit
  // tested inside its parent, never listed among the top-level windows.
  Hwnd parent = 0;
};

// Where the simulated Clock app lives: the packaged app's process, the frame
// window the frame host draws and the app's own content window inside it.
struct SimClockSpec {
  uint32_t pid = 4812;
  std::u16string exe = u"Time.exe";
  uint32_t frame_host_pid = 4700;
  Hwnd frame = 0x4800;
  Hwnd content = 0x4801;
  ScreenRect rect{200, 150, 740, 750};
  bool minimized = false;
  // The timers run on the real steady clock (a scenario run) instead of the
  // world's virtual clock.
  bool real_time = false;
};

class SimWorld : public WindowManager,
                 public Monitors,
                 public Input,
                 public Screen,
                 public Processes,
                 public AppBar,
                 public UiAutomation,
                 public HostBinding,
                 public std::enable_shared_from_this<SimWorld> {
 public:
  SimWorld() = default;

  // The facilities, all answered by this world.
  Platform platform();

  VirtualClock& clock() { return clock_; }
  // Core Audio and the media-session manager (sim_audio.h, sim_media.h).
  SimAudio& audio() { return *audio_; }
  SimMedia& media() { return *media_; }
  // The machine's devices and Windows programs (sim_devices.h).
  SimDevices& devices() { return *devices_; }
  // The folders File Explorer windows show (sim_shell_folders.h); it answers
  // their lookup script in front of the devices' programs.
  SimShellFolders& shell_folders() { return *shell_folders_; }
  // Microsoft Word as its conversion script meets it (sim_word.h).
  SimWord& word() { return *word_; }

  // --- filling the world ---
  void add_monitor(SimMonitor m);
  // Monitors are numbered from 1 in the order they were added.
  void set_monitor_dpi(Hmonitor monitor, uint32_t dpi);
  // Added at the top of its band (topmost or normal).
  void add_window(SimWindow w);
  void remove_window(Hwnd hwnd);
  // Edits a window in place (its band follows WS_EX_TOPMOST).
  void update_window(Hwnd hwnd, const std::function<void(SimWindow&)>& edit);
  std::optional<SimWindow> window(Hwnd hwnd) const;
  void add_process(uint32_t pid, std::u16string exe_file);
  void remove_process(uint32_t pid);
  // A child window (EnumChildWindows) of a top-level window, owned by `pid`.
  void add_child_window(Hwnd parent, Hwnd child, uint32_t pid);
  // Starts the Clock app: its process, its frame and content windows (the
  // frame at the top of the normal band) and its element list; replaces a
  // running one. close_clock_app ends the process and its windows.
  std::shared_ptr<SimClockApp> start_clock_app(const SimClockSpec& spec = {});
  void close_clock_app();
  std::shared_ptr<SimClockApp> clock_app() const;
  void set_foreground(Hwnd hwnd);
  void set_cursor(Point p);
  void set_left_button(bool down);
  void set_background(ColorRef c);
  // Paints a rectangle of the framebuffer; later paints cover earlier ones.
  void paint(ScreenRect r, ColorRef c);
  // Paints a rectangle of a window's own drawing: over the framebuffer for
  // every read but a read behind that window. Cleared with the background.
  void paint_window(Hwnd hwnd, ScreenRect r, ColorRef c);
  void set_host(std::shared_ptr<HostFacts> host) override;

  // Fails the named Windows call ("GetCursorPos", "SetWindowPos", "ABM_NEW",
  // ...) the next `times` times, or always with -1. 0 clears.
  void fail_call(const std::string& call, int times = -1);
  // The changing calls made so far ("SetWindowPos 7 TOPMOST", "ABM_SETPOS ..."),
  // and clearing them.
  std::vector<std::string> calls() const;
  void clear_calls();

  // SendMessage: runs the window's subclass procedures, newest first, on the
  // calling thread; what they pass on reaches the window procedure, which
  // answers `set_default_result`'s value (0 unless set). Returns the result.
  int64_t send_message(Hwnd hwnd, uint32_t msg, uint64_t wparam, int64_t lparam);
  void set_default_result(uint32_t msg, int64_t result);
  // The messages that reached a window procedure, as "hwnd msg" (hex msg).
  std::vector<std::string> default_proc_messages() const;
  // Re-entrant messages, as Windows sends them: while a thread waits in an
  // app-bar call that moves the work area, the messages sent to its own
  // windows run inside that call. With this on, ABM_SETPOS and ABM_REMOVE
  // send the calling window WM_SETTINGCHANGE(SPI_SETWORKAREA), and ABM_SETPOS
  // its own callback message (ABN_POSCHANGED), before they return.
  void set_reentrant_messages(bool on);
  // Explorer restarted: every bar is forgotten and "TaskbarCreated" is sent.
  void restart_explorer();
  // The work area of a monitor with the registered bars taken out.
  ScreenRect work_area(Hmonitor monitor) const;
  // The registered application bars and their rectangles.
  std::map<Hwnd, ScreenRect> app_bars() const;
  // Z-order, topmost first.
  std::vector<Hwnd> z_order() const;

  // --- scenario ---
  // Builds the world from a scenario (its keys are read in sim_scenario.cc;
  // examples in testdata/); an error text names the bad key.
  static Result<std::shared_ptr<SimWorld>> from_json(const nlohmann::json& scenario);
  static Result<std::shared_ptr<SimWorld>> from_file(const std::filesystem::path& file);
  // One change at the moment the caller chooses, in a timeline entry's shape
  // without its time: {"foreground": hwnd, "cursor": [x, y], "devices":
  // {"power": {...}, "bluetooth": {...}, ...}}. An unknown key or a device the
  // world lacks is an error naming it, and then nothing changes.
  Status apply_change(const nlohmann::json& change);
  // What a test waits on before a change: {"bluetoothWatched": [ids whose
  // connection changes the program watches]}.
  nlohmann::json facts();

  // --- WindowManager ---
  std::vector<Hwnd> enum_windows() override;
  std::vector<Hwnd> enum_child_windows(Hwnd parent) override;
  Hwnd window_from_point(Point p) override;  // sim_window_hit.cc
  Hwnd root_window(Hwnd hwnd) override;
  Result<std::string> class_name(Hwnd hwnd) override;
  std::u16string window_text(Hwnd hwnd) override;
  bool is_window_visible(Hwnd hwnd) override;
  bool is_iconic(Hwnd hwnd) override;
  Result<ScreenRect> window_rect(Hwnd hwnd) override;
  Result<uint32_t> ex_style(Hwnd hwnd) override;
  Result<uint32_t> dwm_cloaked(Hwnd hwnd) override;
  Result<ScreenRect> dwm_extended_frame_bounds(Hwnd hwnd) override;
  uint32_t dpi_for_window(Hwnd hwnd) override;
  Status set_window_pos(Hwnd hwnd, InsertAfter after, uint32_t flags) override;
  Hwnd foreground_window() override;
  uint32_t window_process_id(Hwnd hwnd) override;
  uint32_t register_window_message(const std::string& name) override;
  Status set_window_subclass(Hwnd hwnd, uint64_t id, SubclassProc proc) override;

  // --- Monitors ---
  Hmonitor monitor_from_point_or_primary(Point p) override;
  Result<MonitorInfo> monitor_info(Hmonitor monitor) override;
  Result<uint32_t> dpi_for_monitor(Hmonitor monitor) override;

  // --- Input ---
  Result<Point> cursor_pos() override;
  bool async_key_down(int vk) override;
  // With a display bound, its answer; else the world tells of set_cursor and
  // set_left_button (not of a scenario's timed cursor moves).
  bool watch_changes(std::function<void()> changed) override;

  // --- Screen ---
  std::unique_ptr<ScreenDc> get_dc() override;
  ColorRef pixel_at(int32_t x, int32_t y);
  // pixel_at for each point; with a display bound, its pixels read together.
  std::vector<ColorRef> pixels_at(std::span<const Point> points);
  // The pixels without the window `own`'s drawing; with a display bound
  // and `own` its window, the display's answer.
  std::vector<ColorRef> pixels_behind(Hwnd own, std::span<const Point> points);

  // --- Processes ---
  Result<std::vector<ProcessEntry>> snapshot() override;

  // --- AppBar ---
  uint64_t message(uint32_t msg, AppBarData& data) override;

  // --- UiAutomation ---
  Result<std::unique_ptr<UiaClient>> create() override;
  // Element references handed out by UIA sessions and not yet released.
  size_t uia_live_elements() const;

  // Used by the UIA session.
  struct FlatNode {
    std::optional<ScreenRect> rect;
    int control_type = 0;
    uint64_t first_child = 0, next_sibling = 0;  // element ids, 0 = none
  };
  std::optional<FlatNode> uia_node(uint64_t id);
  Result<uint64_t> uia_root(Hwnd hwnd);
  // A fresh element handle, counted live until released.
  UiaElement uia_acquire();
  void uia_release(size_t count);
  Result<std::vector<uint64_t>> uia_find_all(uint64_t id);
  Result<std::string> uia_name(uint64_t id);
  Status uia_invoke(uint64_t id);
  bool failing(const std::string& call);

 private:
  struct TimedChange {
    std::chrono::milliseconds after;
    std::optional<Hwnd> foreground;
    std::optional<Point> cursor;
  };

  bool failing_locked(const std::string& call);
  void log_locked(std::string line);
  SimWindow* find_locked(Hwnd hwnd);
  const SimWindow* find_locked(Hwnd hwnd) const;
  void place_locked(Hwnd hwnd, bool at_bottom);
  // The host is asked without the world's lock held: its answers may wait
  // for the main thread, which may itself be calling into the world.
  std::shared_ptr<HostFacts> host_if_own(Hwnd hwnd) const;
  std::shared_ptr<HostFacts> host() const;
  std::vector<SimMonitor> current_monitors() const;
  ScreenRect work_area_locked(const std::vector<SimMonitor>& mons, size_t index) const;
  void apply_timeline_locked();
  uint64_t flatten_locked(const SimUiaNode& node);
  int64_t deliver(Hwnd hwnd, uint32_t msg, uint64_t wparam, int64_t lparam);

  mutable std::recursive_mutex mutex_;
  VirtualClock clock_;
  std::vector<SimMonitor> monitors_;
  std::vector<SimWindow> windows_;  // z-order, topmost first
  std::map<uint32_t, std::u16string> processes_;
  Hwnd foreground_ = 0;
  Point cursor_{};
  bool left_button_ = false;
  ColorRef background_ = rgb(0, 0, 0);
  std::vector<std::pair<ScreenRect, ColorRef>> paints_;
  struct WindowPaint {
    Hwnd hwnd;
    ScreenRect rect;
    ColorRef colour;
  };
  std::vector<WindowPaint> window_paints_;  // under mutex_, later ones on top
  // The framebuffer with the windows' drawing at `p`, leaving out `without`'s.
  ColorRef drawn_at(Point p, std::optional<Hwnd> without);
  std::shared_ptr<HostFacts> host_;
  std::optional<Hwnd> host_own_;
  CallbackList input_watchers_;  // told by set_cursor and set_left_button
  std::map<std::string, int> failures_;
  std::vector<std::string> calls_;
  std::map<std::string, uint32_t> messages_;
  std::map<Hwnd, std::vector<std::pair<uint64_t, SubclassProc>>> subclasses_;  // in installation order
  std::map<uint32_t, int64_t> default_results_;
  std::vector<std::string> default_proc_messages_;
  bool reentrant_messages_ = false;
  std::map<Hwnd, ScreenRect> bars_;
  std::map<Hwnd, uint32_t> bar_callbacks_;
  std::vector<FlatNode> uia_nodes_;             // id = index + 1
  std::map<Hwnd, uint64_t> uia_roots_;
  UiaElement uia_next_handle_ = 1;
  size_t uia_live_ = 0;
  std::map<Hwnd, std::pair<Hwnd, uint32_t>> child_windows_;  // child -> parent, owner
  std::shared_ptr<SimClockApp> clock_app_;
  SimClockSpec clock_spec_;
  std::vector<TimedChange> timeline_;
  std::chrono::steady_clock::time_point loaded_at_ = std::chrono::steady_clock::now();
  std::shared_ptr<SimAudio> audio_ = std::make_shared<SimAudio>();
  std::shared_ptr<SimMedia> media_ = std::make_shared<SimMedia>();
  std::shared_ptr<SimDevices> devices_ = std::make_shared<SimDevices>();
  std::shared_ptr<SimWord> word_ = std::make_shared<SimWord>(devices_);
  std::shared_ptr<SimShellFolders> shell_folders_ = std::make_shared<SimShellFolders>(word_);
};

}  // namespace tarnel::platform::sim
