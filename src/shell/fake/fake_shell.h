#pragma once
// Headless double of the shell for native tests. Window operations act on
// plain state that tests read and set; emitted events, page replies and the
// calls of the services are recorded; closures posted to the main thread wait
// in a queue until the test runs it with run_pending().
//
// Every operation is safe from any thread; nothing here needs a display.
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/native_listeners.h"
#include "shell/page_bridge.h"
#include "shell/shell.h"

namespace tarnel::shell::fake {

class FakeApp;

// What a fake window is at a moment; tests read it and may set it.
struct FakeWindowState {
  PhysicalPosition position;
  PhysicalSize size;  // inner and outer alike: no frame
  double scale_factor = 1.0;
  bool visible = true;
  bool minimized = false;
  bool focused = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool ignore_cursor = false;
  std::optional<std::vector<PhysicalRect>> input_region;  // none: the whole window
  std::optional<std::vector<PhysicalRect>> blur_behind;   // none: no blur
  std::optional<PhysicalRect> input_extra;
  std::optional<Theme> theme;
  std::optional<Rgba> background_color;
  bool maximized = false;
  bool devtools_open = false;
  bool closed = false;
  bool page_ended = false;
  uint64_t native_handle = 0;
  // A window manager that puts the window back: moves are taken as calls
  // and change nothing.
  bool moves_refused = false;
  // A compositor that keeps a strip free for the window (keep_strip_free);
  // false: the call fails as where the platform's bar serves.
  bool keeps_strips = false;
  int32_t kept_strip = 0;
  // Set to place the window on a monitor regardless of its position; when
  // unset, the monitor holding the window's centre.
  std::optional<std::optional<Monitor>> monitor_override;
};

class FakeWindow : public Window {
 public:
  FakeWindow(FakeApp& app, WindowConfig config, uint64_t handle);

  const std::string& label() const override { return config_.label; }
  Status set_size(LogicalSize size) override;
  Status set_size_physical(PhysicalSize size) override;
  Status set_position(LogicalPosition pos) override;
  Status set_position_physical(PhysicalPosition pos) override;
  Result<PhysicalPosition> outer_position() override;
  Result<PhysicalSize> outer_size() override;
  Result<PhysicalSize> inner_size() override;
  Result<double> scale_factor() override;
  Result<bool> is_visible() override;
  Result<bool> is_minimized() override;
  Result<std::optional<Monitor>> current_monitor() override;
  Status show() override;
  Status hide() override;
  Status set_focus() override;
  Status release_focus() override;
  Status unminimize() override;
  Status set_always_on_top(bool on) override;
  Status set_skip_taskbar(bool skip) override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status set_input_region(const std::vector<PhysicalRect>& rects) override;
  Status set_input_extra(std::optional<PhysicalRect> rect) override;
  Status set_blur_behind(std::optional<std::vector<PhysicalRect>> rects) override;
  Status set_theme(std::optional<Theme> theme) override;
  Status set_background_color(std::optional<Rgba> color) override;
  Status popup_menu(const Menu& menu) override;
  Status close() override;
  Result<WindowFacts> facts() override;
  Status keep_strip_free(int32_t logical_height) override;
  Status toggle_maximize() override;
  Status toggle_devtools() override;
  Result<uint64_t> native_handle() override;
  bool page_ended() const override;

  // --- for tests ---
  const WindowConfig& config() const { return config_; }
  FakeWindowState state() const;
  void set_state(const FakeWindowState& state);
  // Edits the state under the window's lock.
  template <typename F>
  void edit(F&& f) {
    std::lock_guard lock(mutex_);
    f(state_);
  }
  // The operations in the order they were made, as "name" or "name args"
  // ("set_position 10,20", "set_size 600x60", "show", "set_always_on_top 1").
  // Getters are not recorded.
  std::vector<std::string> ops() const;
  void clear_ops();
  // Every operation fails with this text while set (none: they succeed).
  void set_error(std::optional<std::string> error);
  // Only native_handle() fails with this text while set.
  void set_handle_error(std::optional<std::string> error);
  std::vector<Menu> popups() const;

 private:
  Status record(std::string op);
  std::optional<Monitor> monitor_locked() const;

  FakeApp& app_;
  const WindowConfig config_;
  mutable std::mutex mutex_;
  FakeWindowState state_;
  std::vector<std::string> ops_;
  std::vector<Menu> popups_;
  std::optional<std::string> error_;
  std::optional<std::string> handle_error_;
};

class FakeTrayIcon : public TrayIcon {
 public:
  explicit FakeTrayIcon(TrayIconSpec spec) : spec_(std::move(spec)) {}
  Status set_menu(const Menu& menu) override;
  Status set_tooltip(const std::string& text) override;

  // --- for tests ---
  TrayIconSpec spec() const;
  Menu menu() const;
  std::string tooltip() const;
  // Calls the icon's event handler as the shell would, on the calling thread.
  void fire(App& app, const TrayIconEvent& event);

 private:
  mutable std::mutex mutex_;
  TrayIconSpec spec_;
};

class FakeAutostart : public AutostartService {
 public:
  Result<bool> is_enabled() override;
  Status enable() override;
  Status disable() override;

  // --- for tests ---
  bool enabled() const;
  void set_enabled(bool on);
  // The next calls of that operation fail with this text while set.
  void set_query_error(std::optional<std::string> error);
  void set_enable_error(std::optional<std::string> error);
  void set_disable_error(std::optional<std::string> error);
  // "is_enabled", "enable", "disable" in call order.
  std::vector<std::string> calls() const;

 private:
  mutable std::mutex mutex_;
  bool enabled_ = false;
  std::optional<std::string> query_error_, enable_error_, disable_error_;
  std::vector<std::string> calls_;
};

// One message to a page, in the order the shell made it: an event (to the
// windows with `label`, or to every window when `label` is empty) or a reply
// to the call `call_id` of the window `label`.
struct PageMessage {
  enum class Kind { Event, Reply };
  Kind kind = Kind::Event;
  std::string label;
  std::string event;    // Event
  std::string json;     // the payload, or the reply's value
  uint64_t call_id = 0; // Reply
  bool ok = true;       // Reply
};

class FakeApp : public App {
 public:
  FakeApp();
  ~FakeApp() override;

  std::shared_ptr<Window> window(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Result<std::vector<Monitor>> monitors() override;
  Result<PhysicalPosition> cursor_position() override;
  Status emit(std::string_view event, const std::string& payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, const std::string& payload_json) override;
  uint64_t listen(std::string_view event, std::function<void(const std::string&)> fn) override;
  void unlisten(uint64_t id) override;
  Status post(std::function<void()> fn) override;
  bool is_main_thread() const override;
  Status request_exit(int code) override;
  StateRegistry& state() override { return state_; }
  Result<std::filesystem::path> directory(Directory which) override;
  Result<std::shared_ptr<TrayIcon>> create_tray_icon(TrayIconSpec spec) override;
  std::shared_ptr<TrayIcon> tray_icon(std::string_view id) override;
  AutostartService& autostart() override { return autostart_; }
  Status open_url(const std::string& url) override;
  Status open_path(const std::filesystem::path& path) override;
  Result<std::optional<std::filesystem::path>> pick_folder(std::shared_ptr<Window> parent,
                                                           std::optional<std::filesystem::path> start,
                                                           std::optional<std::string> title) override;
  Status message(const std::string& title, const std::string& text) override;
  Status set_clipboard_files(const std::vector<std::filesystem::path>& paths, ClipboardFiles mode) override;
  Status set_clipboard_text(const std::string& text) override;
  Status show_items_in_file_manager(const std::vector<std::filesystem::path>& paths) override;
  const std::string& product_name() const override { return product_name_; }
  const std::string& version() const override { return version_; }
  const std::string& identifier() const override { return identifier_; }

  // --- windows ---
  // Adds a window as the shell's start would, without recording a creation.
  std::shared_ptr<FakeWindow> add_window(const WindowConfig& config);
  std::shared_ptr<FakeWindow> add_window(std::string label);
  std::shared_ptr<FakeWindow> fake_window(std::string_view label);
  // create_window fails with this text while set.
  void set_create_window_error(std::optional<std::string> error);
  // Configurations given to create_window, in order (also failed ones).
  std::vector<WindowConfig> created_windows() const;

  // --- display ---
  void set_monitors(std::vector<Monitor> monitors, std::optional<size_t> primary = 0);
  void set_cursor_position(PhysicalPosition pos);
  // monitors(), primary_monitor() and cursor_position() fail while set.
  void set_display_error(std::optional<std::string> error);

  // --- events and page messages ---
  std::vector<PageMessage> page_messages() const;
  // Events only, as (label or "", event, payload).
  std::vector<PageMessage> emitted() const;
  void clear_page_messages();
  // A reply channel like the one a page call gets: its answer is recorded as
  // a page message to `label` with `call_id`.
  Reply reply_channel(std::string label, uint64_t call_id);

  // A page call as it arrives from the window `label`: access check, shell
  // operations and the command handler, as the real shell runs them. Returns
  // the call's id; its reply shows in page_messages() (maybe after
  // run_pending() when the work was posted).
  uint64_t page_call(std::string label, std::string command, Payload payload, bool local = true);
  // A page message as the page posts it, unread: parsed as the real shell
  // parses it, then as page_call. Replies carry the ids the text holds.
  void page_message(std::string label, std::string_view text, bool local = true);
  void set_command_handler(CommandHandler handler);
  void set_access_policy(AccessPolicy policy);
  // Events that pages of a label subscribed to through plugin:event|listen.
  std::vector<std::string> subscriptions(std::string_view label) const;

  // --- main thread ---
  // Runs the posted closures in order, also those posted while it runs.
  // Returns how many ran.
  size_t run_pending();
  size_t pending() const;
  // post() fails while the loop is marked gone.
  void set_loop_gone(bool gone);
  // Overrides the answer of is_main_thread (none: the creating thread).
  void set_main_thread(std::optional<bool> on_main);
  std::optional<int> exit_code() const;

  // --- services ---
  void set_directory(Directory which, std::filesystem::path path);
  std::shared_ptr<FakeTrayIcon> fake_tray(std::string_view id);
  void set_tray_error(std::optional<std::string> error);
  FakeAutostart& fake_autostart() { return autostart_; }
  std::vector<std::string> opened_urls() const;
  std::vector<std::filesystem::path> opened_paths() const;
  void set_open_error(std::optional<std::string> error);
  // The answers of pick_folder, in order; without one it answers "cancelled".
  void queue_folder_answer(Result<std::optional<std::filesystem::path>> answer);
  struct FolderRequest {
    std::string parent_label;
    std::optional<std::filesystem::path> start;
    std::optional<std::string> title;
  };
  std::vector<FolderRequest> folder_requests() const;
  // Messages shown, as (title, text).
  std::vector<std::pair<std::string, std::string>> messages() const;
  // The clipboard as the last set_clipboard_* left it: "copy", "cut" or
  // "text", and the paths (or the one text).
  std::pair<std::string, std::vector<std::string>> clipboard() const;
  // Items shown in the file manager; without a file manager it fails.
  void set_file_manager(bool present);
  std::vector<std::filesystem::path> shown_items() const;

 private:
  Status emit_impl(std::optional<std::string_view> label, std::string_view event, const std::string& payload);
  void record_page(PageMessage message);

  std::string product_name_, version_, identifier_;
  std::thread::id main_thread_;
  StateRegistry state_;
  FakeAutostart autostart_;

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<FakeWindow>> windows_;
  std::vector<WindowConfig> created_;
  std::optional<std::string> create_error_;
  std::vector<Monitor> monitors_;
  std::optional<size_t> primary_;
  PhysicalPosition cursor_;
  std::optional<std::string> display_error_;
  std::vector<PageMessage> page_messages_;
  NativeListeners listeners_;
  std::deque<std::function<void()>> queue_;
  bool loop_gone_ = false;
  std::optional<bool> main_override_;
  std::optional<int> exit_code_;
  std::map<Directory, std::filesystem::path> directories_;
  std::vector<std::shared_ptr<FakeTrayIcon>> trays_;
  std::optional<std::string> tray_error_;
  std::vector<std::string> opened_urls_;
  std::vector<std::filesystem::path> opened_paths_;
  std::optional<std::string> open_error_;
  std::deque<Result<std::optional<std::filesystem::path>>> folder_answers_;
  std::vector<FolderRequest> folder_requests_;
  std::vector<std::pair<std::string, std::string>> messages_;
  std::pair<std::string, std::vector<std::string>> clipboard_;
  bool file_manager_ = false;
  std::vector<std::filesystem::path> shown_items_;
  uint64_t next_handle_ = 0x400001;
  uint64_t next_call_id_ = 1;
  CommandHandler handler_;
  AccessPolicy access_;
  std::map<std::string, std::shared_ptr<PageSubscriptions>, std::less<>> subscriptions_;
};

}  // namespace tarnel::shell::fake
