#pragma once
// The shell on GTK 3 and WebKitGTK (X11, or Wayland: see session_choice.h). Only the main thread touches GTK
// or WebKit; every public operation may be called from any thread and is
// carried there (getters wait for the answer).
#include <atomic>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "shell/desktop.h"
#include "shell/gtk/session_choice.h"
#include "shell/gtk/single_instance.h"
#include "shell/gtk/x11/x_display_reader.h"
#include "shell/gtk/xdg_autostart.h"
#include "shell/native_listeners.h"
#include "shell/page_outbox.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace tarnel::shell::gtk {

class AutomationServer;
class GtkShellWindow;
class GtkTray;
class PageAnswer;

class GtkApp : public App, public DesktopShell {
 public:
  GtkApp(ShellConfig config, ShellHooks hooks);
  ~GtkApp() override;

  // Creates the event loop and the services; ends a second process.
  Status build();

  // DesktopShell
  App& app() override { return *this; }
  Result<int> run(std::function<void(App&, RunEvent)> on_run_event) override;
  void let_go_of_session_bus() override;
  void take_up_session_bus(const SessionBusTakeUp& what) override;

  // App
  std::shared_ptr<Window> window(std::string_view label) override;
  std::vector<std::shared_ptr<Window>> windows() override;
  Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) override;
  Result<std::optional<Monitor>> primary_monitor() override;
  Result<std::vector<Monitor>> monitors() override;
  Result<PhysicalPosition> cursor_position() override;
  Result<bool> left_button_down() override;
  Result<PointerState> pointer_state() override;
  bool watch_pointer_input(std::function<void()> changed) override;
  Result<Rgba> screen_pixel(PhysicalPosition at) override;
  Result<Image> screen_image(PhysicalRect rect) override;
  std::vector<Result<Image>> screen_images(std::span<const PhysicalRect> rects) override;
  std::vector<std::optional<Rgba>> screen_pixels_below(uint64_t own, std::span<const PhysicalPosition> points) override;
  Status emit(std::string_view event, const std::string& payload_json) override;
  Status emit_to(std::string_view label, std::string_view event, const std::string& payload_json) override;
  uint64_t listen(std::string_view event, std::function<void(const std::string&)> fn) override;
  void unlisten(uint64_t id) override;
  Status post(std::function<void()> fn) override;
  bool is_main_thread() const override { return std::this_thread::get_id() == main_thread_; }
  Status request_exit(int code) override;
  StateRegistry& state() override { return state_; }
  Result<std::filesystem::path> directory(Directory which) override;
  Result<std::shared_ptr<TrayIcon>> create_tray_icon(TrayIconSpec spec) override;
  std::shared_ptr<TrayIcon> tray_icon(std::string_view id) override;
  AutostartService& autostart() override { return *autostart_; }
  Status open_url(const std::string& url) override;
  Status open_path(const std::filesystem::path& path) override;
  Result<std::optional<std::filesystem::path>> pick_folder(std::shared_ptr<Window> parent,
                                                           std::optional<std::filesystem::path> start,
                                                           std::optional<std::string> title) override;
  Status set_clipboard_files(const std::vector<std::filesystem::path>& paths, ClipboardFiles mode) override;
  Status set_clipboard_text(const std::string& text) override;
  Status show_items_in_file_manager(const std::vector<std::filesystem::path>& paths) override;
  Status message(const std::string& title, const std::string& text) override;
  const std::string& product_name() const override { return config_.product_name; }
  const std::string& version() const override { return config_.version; }
  const std::string& identifier() const override { return config_.identifier; }

  // Runs f on the main thread and returns its answer; from the main thread
  // at once. An error when the event loop is gone.
  template <typename R, typename F>
  R on_main(F&& f) {
    if (is_main_thread()) return f();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    auto posted = post([promise, fn = std::forward<F>(f)]() mutable { promise->set_value(fn()); });
    if (!posted) return R(std::unexpected(posted.error()));
    try {
      return future.get();
    } catch (const std::future_error&) {
      return R(std::unexpected(std::string("the event loop is gone")));
    }
  }

  // --- used by the windows, the tray and the automation hook (main thread) ---
  // Queues a message of `bytes` to pages (see PageOutbox for the order).
  void send_to_pages(PageOutbox::Deliver deliver, size_t bytes);
  // A page's call; its answer goes back through `answer`.
  void handle_page_message(GtkShellWindow& window, const std::string& text, std::shared_ptr<PageAnswer> answer);
  void window_event(GtkShellWindow& window, WindowEvent& event);
  void window_destroyed(GtkShellWindow& window);
  void menu_event(const std::string& id);
  void deliver_drag(GtkShellWindow& window, const DragDropEvent& drag);
  std::vector<std::shared_ptr<GtkShellWindow>> gtk_windows();
  std::shared_ptr<GtkShellWindow> gtk_window(std::string_view label);
  // The monitors may have changed: every kept answer about them, and about
  // where the windows are, is read again when next asked.
  void forget_monitors();
  const ShellConfig& config() const { return config_; }
  WebKitWebContext* web_context() const { return context_; }
  // The display chosen at start (build); read-only afterwards.
  SessionBackend session() const { return session_; }
  bool on_wayland() const { return std::string_view(gdk_backend_of(session_)) == "wayland"; }
  // Where GDK reports the pointer only over our own surfaces (Wayland), the
  // windows tell of it here from their enter, motion, button and leave
  // events: the position on the desktop while over one of them (none once
  // it left), and the left button where the event says.
  void surface_pointer(std::optional<PhysicalPosition> at, std::optional<bool> left);
  // The web view of a live window, whose process a new window's view shares;
  // none before the first. Main thread only.
  WebKitWebView* any_web_view();

 private:
  Result<std::shared_ptr<Window>> create_window_main(const WindowConfig& config);
  Status emit_impl(std::optional<std::string> label, std::string_view event, const std::string& payload);
  void schedule_page_turn(PageOutbox::Lane lane);
  bool drain_posts();

  ShellConfig config_;
  ShellHooks hooks_;
  std::thread::id main_thread_;
  StateRegistry state_;
  std::unique_ptr<XdgAutostart> autostart_;
  std::optional<SingleInstance> instance_;
  // Reads second launches' requests off the main thread; declared after
  // instance_, whose socket it reads, so it stops first.
  std::unique_ptr<HandOverListener> hand_overs_;
  WebKitWebContext* context_ = nullptr;
  std::function<void(App&, RunEvent)> on_run_;
  int exit_code_ = 0;

  std::mutex windows_mutex_;
  std::vector<std::shared_ptr<GtkShellWindow>> windows_;

  NativeListeners listeners_;

  std::mutex post_mutex_;
  std::deque<std::function<void()>> posts_;
  bool drain_scheduled_ = false;
  bool loop_gone_ = false;

  PageOutbox outbox_{[this](PageOutbox::Lane lane) { schedule_page_turn(lane); }};

  std::mutex trays_mutex_;
  std::vector<std::shared_ptr<GtkTray>> trays_;

  // The end-to-end tests' hook; none unless asked for.
  std::unique_ptr<AutomationServer> automation_;

  // The pointer and pixels, read without the main thread; none when the
  // second connection could not be made (the pointer then comes from GDK).
  std::unique_ptr<XDisplayReader> reader_;

  SessionBackend session_ = SessionBackend::X11;
  // The pointer as our Wayland surfaces last saw it. Written on the main
  // thread by surface_pointer; read by any thread (cursor_position and
  // pointer_state); the watchers are added once by watch_pointer_input and
  // called after each change, outside the lock.
  struct SurfacePointer {
    std::optional<PhysicalPosition> at;
    bool left = false;
  };
  std::mutex surface_pointer_mutex_;
  SurfacePointer surface_pointer_;
  std::vector<std::function<void()>> surface_pointer_watchers_;

  // The monitors as the display last told them (written on the main thread
  // only; forgotten on every change the display announces).
  void watch_monitors();
  Result<std::vector<Monitor>> read_monitors();
  std::mutex monitors_mutex_;
  std::optional<std::vector<Monitor>> monitors_;
  std::optional<std::optional<Monitor>> primary_;
};

}  // namespace tarnel::shell::gtk
