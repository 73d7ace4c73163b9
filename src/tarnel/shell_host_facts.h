#pragma once
// The running display's facts, read through the shell, for a simulated
// platform on Linux: the cursor, the left button, screen pixels, monitors and
// the tarnel window's own place.
//
// The 16 ms threads ask for these hundreds of times a second. The shell
// answers from any thread in the cheapest way it has (the GTK shell keeps
// what the display told it until the display announces a change, and reads
// the pointer on a connection of its own), and readings are also kept here
// for a short while: the cursor and button, read together, for about one
// poll period (the click-through and behind threads share them), the
// window's place for as long, the monitors for a second, the screen's
// pixels a row at a time for a moment.
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/host_facts.h"
#include "shell/shell.h"

namespace tarnel {

class ShellHostFacts : public platform::HostFacts {
 public:
  using Clock = std::chrono::steady_clock;
  // `now` tells the time the readings are kept by (tests give their own).
  ShellHostFacts(shell::App& app, std::shared_ptr<shell::Window> main, platform::Hwnd hwnd,
                 std::function<Clock::time_point()> now = Clock::now);

  std::optional<platform::Point> cursor_pos() override;
  std::optional<bool> left_button_down() override;
  // Input also drops the kept pointer reading, so the woken reader sees it.
  bool watch_input(std::function<void()> changed) override;
  std::optional<platform::ColorRef> pixel(int32_t x, int32_t y) override;
  // The rows the points lie on, from the first to the last point of each,
  // read in one request to the shell; then each point as pixel() answers.
  std::vector<std::optional<platform::ColorRef>> pixels(std::span<const platform::Point> points) override;
  // Behind the tarnel's window, each point as the shell reads it there (the
  // shell keeps its own reading while nothing is drawn).
  std::vector<std::optional<platform::ColorRef>> pixels_behind_own(std::span<const platform::Point> points) override;
  std::optional<std::vector<HostMonitor>> monitors() override;
  std::optional<platform::Hwnd> own_window() override { return hwnd_; }
  std::optional<platform::ScreenRect> own_window_rect() override;
  std::optional<bool> own_window_visible() override;
  std::optional<uint32_t> own_window_dpi() override;

  static constexpr auto kPointerAge = std::chrono::milliseconds(15);
  static constexpr auto kWindowAge = std::chrono::milliseconds(15);
  static constexpr auto kMonitorAge = std::chrono::seconds(1);
  // Pixels are read a row at a time (this many from the first one asked
  // for) and kept briefly: the backdrop sampler asks for 20 points on 6 rows
  // within a moment, and one reading of a row costs about what one pixel does.
  static constexpr uint32_t kPixelRun = 1024;
  static constexpr auto kPixelAge = std::chrono::milliseconds(50);

 private:
  struct Pointer {
    std::optional<platform::Point> cursor;
    std::optional<bool> left;
  };
  struct WindowFacts {
    std::optional<platform::ScreenRect> rect;
    std::optional<bool> visible;
    std::optional<uint32_t> dpi;
  };
  template <typename T>
  struct Kept {
    std::optional<T> value;
    Clock::time_point read{};
  };
  // Runs `read` and keeps its answer for `age`.
  template <typename T, typename F>
  std::optional<T> cached(Kept<T>& kept, Clock::duration age, F&& read);
  // The kept pointer reading, or a new one.
  std::optional<Pointer> pointer();

  shell::App& app_;
  std::shared_ptr<shell::Window> main_;
  platform::Hwnd hwnd_;
  std::function<Clock::time_point()> now_;
  std::mutex mutex_;
  // One pointer reading at a time: the 16 ms threads poll in step, and the
  // one that comes second takes the first one's reading.
  std::mutex pointer_reading_;
  Kept<Pointer> pointer_;
  Kept<WindowFacts> window_;
  Kept<std::vector<HostMonitor>> monitors_;
  struct PixelRow {
    int32_t x = 0, y = 0;
    shell::Image image;  // one row
    Clock::time_point read{};
    // Whether the row holds x from `first` to `last` on line `y`.
    bool covers(int32_t line, int32_t first, int32_t last) const {
      return y == line && first >= x && last - int64_t(x) < int64_t(image.width);
    }
  };
  std::vector<PixelRow> rows_;  // under mutex_
  void drop_old_rows_locked(Clock::time_point now);
};

}  // namespace tarnel
