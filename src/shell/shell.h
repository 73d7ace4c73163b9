#pragma once
// The desktop web-view shell, as the program sees it. Everything above this
// interface is portable; shell/gtk implements it with GTK and WebKitGTK,
// shell/fake is the headless double of the tests.
//
// Threads: every operation may be called from any thread. Operations on
// windows, the tray and dialogs run on the main thread; from another thread
// they are posted there and a getter waits for the answer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "shell/command.h"
#include "shell/geometry.h"
#include "shell/menu.h"
#include "shell/state.h"
#include "shell/window_config.h"

namespace tarnel::shell {

class App;

// A file drag over a window, as the page's onDragDropEvent delivers it.
struct DragDropEvent {
  enum class Kind { Enter, Over, Drop, Leave };
  Kind kind = Kind::Enter;
  std::vector<std::string> paths;  // enter and drop only
  PhysicalPosition position;       // relative to the window
};

// What the pages may ask of a window besides its place and size, read at once.
struct WindowFacts {
  std::string title;
  PhysicalPosition inner_position;  // the client area's top-left, on the desktop
  bool fullscreen = false, maximized = false, focused = false, decorated = true, resizable = true;
  bool maximizable = true, minimizable = true, closable = true, enabled = true, always_on_top = false;
  std::optional<Theme> theme;  // none: the system's
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;

  virtual Status set_size(LogicalSize size) = 0;
  virtual Status set_size_physical(PhysicalSize size) = 0;
  virtual Status set_position(LogicalPosition pos) = 0;
  virtual Status set_position_physical(PhysicalPosition pos) = 0;
  virtual Result<PhysicalPosition> outer_position() = 0;
  virtual Result<PhysicalSize> outer_size() = 0;
  virtual Result<PhysicalSize> inner_size() = 0;
  virtual Result<double> scale_factor() = 0;
  virtual Result<bool> is_visible() = 0;
  virtual Result<bool> is_minimized() = 0;
  // None when the window is on no monitor (or the display has none).
  virtual Result<std::optional<Monitor>> current_monitor() = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
  // Gives up the keyboard set_focus took, where the window holds it only
  // while asked (a layer surface on Wayland); elsewhere the window manager
  // moves the keyboard by itself and nothing is done.
  virtual Status release_focus() { return ok(); }
  virtual Status unminimize() = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_skip_taskbar(bool skip) = 0;
  virtual Status set_ignore_cursor_events(bool ignore) = 0;
  // The input shape in physical pixels relative to the window: the window
  // takes the cursor only inside these rectangles. Empty: nowhere.
  virtual Status set_input_region(const std::vector<PhysicalRect>& rects) = 0;
  // A rectangle that takes the cursor too, besides the input region, but is
  // not part of the outline the region gives a window without a compositing
  // manager (a drop zone the page draws nothing in). None: the region alone.
  virtual Status set_input_extra(std::optional<PhysicalRect> rect) = 0;
  // Asks the compositing manager to blur what lies behind these rectangles
  // (physical pixels relative to the window), where it offers a blur; where
  // it offers none, or once it stops offering it, nothing is blurred. None:
  // no blur. An empty list blurs nothing either (not the whole window).
  virtual Status set_blur_behind(std::optional<std::vector<PhysicalRect>> rects) = 0;
  virtual Status set_theme(std::optional<Theme> theme) = 0;
  virtual Status set_background_color(std::optional<Rgba> color) = 0;
  virtual Status popup_menu(const Menu& menu) = 0;
  virtual Status close() = 0;
  virtual Result<WindowFacts> facts() = 0;
  // Keeps a strip `logical_height` high free at the top of the window's
  // monitor, where the compositor keeps strips for the window itself (a top
  // bar on a compositor that offers the layer shell); 0 frees it. An error
  // where it cannot: the platform's application bar serves there.
  virtual Status keep_strip_free(int32_t logical_height) {
    (void)logical_height;
    return fail("not supported by this shell");
  }
  // Maximizes the window, or restores it when it is maximized.
  virtual Status toggle_maximize() = 0;
  // Opens the web view's developer tools, or closes them when open; an error
  // where they are turned off.
  virtual Status toggle_devtools() = 0;

  // The native window handle (an X11 window id here, an HWND on Windows).
  virtual Result<uint64_t> native_handle() = 0;

  // The web process of the window's page ended (it crashed or was killed)
  // and no page has loaded in the window since.
  virtual bool page_ended() const = 0;
};

// Window events handed to the window-event listener on the main thread.
struct WindowEvent {
  enum class Kind { CloseRequested, Destroyed, Focused, Moved, Resized, ScaleFactorChanged, DragDrop };
  Kind kind = Kind::CloseRequested;
  bool focused = false;                 // Focused
  std::optional<DragDropEvent> drag;    // DragDrop
  // CloseRequested: call to keep the window open.
  std::function<void()> prevent_close;
};

enum class RunEvent { Ready, ExitRequested, Exit };

struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Leave, Move };
  enum class Button { Left, Right, Middle };
  enum class ButtonState { Up, Down };
  Kind kind = Kind::Click;
  Button button = Button::Left;
  ButtonState state = ButtonState::Up;
  PhysicalPosition position;
};

struct Image {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;  // top-down rows, 4 bytes a pixel
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual Status set_menu(const Menu& menu) = 0;
  virtual Status set_tooltip(const std::string& text) = 0;
};

struct TrayIconSpec {
  std::string id;
  std::string tooltip;
  std::optional<Image> icon;
  Menu menu;
  bool show_menu_on_left_click = false;
  std::function<void(App&, const TrayIconEvent&)> on_event;
};

// Start with the session: the shell's registration of the running executable.
class AutostartService {
 public:
  virtual ~AutostartService() = default;
  virtual Result<bool> is_enabled() = 0;
  virtual Status enable() = 0;
  virtual Status disable() = 0;
};

enum class Directory { Config, Data, Cache, Temp, Desktop, Home, Documents, Downloads };

class App {
 public:
  virtual ~App() = default;

  // Windows by label; null when no such window exists.
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual std::vector<std::shared_ptr<Window>> windows() = 0;
  virtual Result<std::shared_ptr<Window>> create_window(const WindowConfig& config) = 0;
  virtual Result<std::optional<Monitor>> primary_monitor() = 0;
  virtual Result<std::vector<Monitor>> monitors() = 0;
  virtual Result<PhysicalPosition> cursor_position() = 0;
  // Further facts of the running display that the simulated Windows takes
  // from it: the left mouse button, and one pixel of the screen (physical
  // desktop coordinates). An error where the shell cannot tell.
  virtual Result<bool> left_button_down() { return fail("not supported by this shell"); }
  virtual Result<Rgba> screen_pixel(PhysicalPosition) { return fail("not supported by this shell"); }
  // A rectangle of the screen's pixels in one reading, from its top-left
  // corner, which must lie on the screen; the image is cut where the screen
  // ends (its size tells).
  virtual Result<Image> screen_image(PhysicalRect) { return fail("not supported by this shell"); }
  // Several such readings asked for together (a shell that can sends them
  // at once and waits once); one answer for each, in order.
  virtual std::vector<Result<Image>> screen_images(std::span<const PhysicalRect> rects) {
    std::vector<Result<Image>> out;
    for (const auto& r : rects) out.push_back(screen_image(r));
    return out;
  }
  // The screen's pixels at `points` as they would show without the window
  // whose native handle is `own`: what lies behind it. None where the shell
  // cannot tell (one answer for each point, in order).
  virtual std::vector<std::optional<Rgba>> screen_pixels_below(uint64_t own, std::span<const PhysicalPosition> points) {
    (void)own;
    return std::vector<std::optional<Rgba>>(points.size());
  }
  // The cursor and the left button in one reading (none for the button
  // where the shell cannot tell); a shell that can should read them at once.
  struct PointerState {
    PhysicalPosition position;
    std::optional<bool> left_button;
  };
  // Calls `changed` from any thread when the pointer moves or a button
  // changes, for the life of the app; false when this shell cannot tell.
  virtual bool watch_pointer_input(std::function<void()> changed) {
    (void)changed;
    return false;
  }
  virtual Result<PointerState> pointer_state() {
    auto position = cursor_position();
    if (!position) return fail(position.error());
    PointerState out{*position, std::nullopt};
    if (auto left = left_button_down()) out.left_button = *left;
    return out;
  }

  // Events to the pages (and native listeners). The name rule is checked by
  // is_valid_event_name; a refused name sends nothing.
  virtual Status emit(std::string_view event, const std::string& payload_json) = 0;
  virtual Status emit_to(std::string_view label, std::string_view event, const std::string& payload_json) = 0;
  // Native listener for an event name; returns an id for unlisten.
  virtual uint64_t listen(std::string_view event, std::function<void(const std::string& payload_json)> fn) = 0;
  virtual void unlisten(uint64_t id) = 0;

  // Main thread: post runs the closure there, in posting order. An error
  // when the event loop is gone.
  virtual Status post(std::function<void()> fn) = 0;
  virtual bool is_main_thread() const = 0;
  virtual Status request_exit(int code) = 0;

  virtual StateRegistry& state() = 0;

  virtual Result<std::filesystem::path> directory(Directory which) = 0;

  virtual Result<std::shared_ptr<TrayIcon>> create_tray_icon(TrayIconSpec spec) = 0;
  virtual std::shared_ptr<TrayIcon> tray_icon(std::string_view id) = 0;

  virtual AutostartService& autostart() = 0;

  // Opener: addresses and paths in the system's handlers.
  virtual Status open_url(const std::string& url) = 0;
  virtual Status open_path(const std::filesystem::path& path) = 0;

  // Dialogs. pick_folder blocks until the user answers: call it off the
  // main thread. None when the user cancelled.
  virtual Result<std::optional<std::filesystem::path>> pick_folder(std::shared_ptr<Window> parent,
                                                                   std::optional<std::filesystem::path> start,
                                                                   std::optional<std::string> title) = 0;
  virtual Status message(const std::string& title, const std::string& text) = 0;

  // The desktop's clipboard and file manager, for the file tools.
  // Files on the clipboard as file managers paste them: a copy, or a cut
  // that the pasting file manager moves. The clipboard keeps them while the
  // program runs.
  enum class ClipboardFiles { Copy, Cut };
  virtual Status set_clipboard_files(const std::vector<std::filesystem::path>&, ClipboardFiles) {
    return fail("not supported by this shell");
  }
  virtual Status set_clipboard_text(const std::string&) { return fail("not supported by this shell"); }
  // Asks the desktop's file manager to show the items selected in their
  // folder; an error when no file manager answers.
  virtual Status show_items_in_file_manager(const std::vector<std::filesystem::path>&) {
    return fail("not supported by this shell");
  }

  // Product name, version ("1.0.0") and identifier of the built-in configuration.
  virtual const std::string& product_name() const = 0;
  virtual const std::string& version() const = 0;
  virtual const std::string& identifier() const = 0;
};

// What the program gives the shell's builder (the shell composition).
struct ShellHooks {
  // Second launch: the running instance's callback, on the main thread.
  std::function<void(App&, std::vector<std::string> argv, std::string cwd)> on_second_instance;
  std::function<void(App&, const std::string& menu_id)> on_menu_event;
  std::function<void(App&, Window&, WindowEvent&)> on_window_event;
  CommandHandler command_handler;
  // Runs once the event loop is ready and `main` exists; an error is fatal.
  std::function<Status(App&)> setup;
  std::function<void(App&, RunEvent)> on_run_event;
};

// True when every character is a letter or digit (of any script), '-', '/',
// ':' or '_'. The empty name is refused.
bool is_valid_event_name(std::string_view name);

// Emits "true" or "false" to every window.
Status emit_bool_to_all(App& app, std::string_view event, bool value);

}  // namespace tarnel::shell
