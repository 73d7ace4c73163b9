#pragma once
// The running display's facts, read through the shell, for a simulated
// platform on Linux: the cursor, the left button, screen pixels, monitors and
// the tarnel window's own place. Window facts are kept for a short while, as
// the 16 ms threads ask for them far more often than the window moves.
#include <chrono>
#include <memory>
#include <mutex>

#include "platform/host_facts.h"
#include "shell/shell.h"

namespace tarnel {

class ShellHostFacts : public platform::HostFacts {
 public:
  ShellHostFacts(shell::App& app, std::shared_ptr<shell::Window> main, platform::Hwnd hwnd);

  std::optional<platform::Point> cursor_pos() override;
  std::optional<bool> left_button_down() override;
  std::optional<platform::ColorRef> pixel(int32_t x, int32_t y) override;
  std::optional<std::vector<HostMonitor>> monitors() override;
  std::optional<platform::Hwnd> own_window() override { return hwnd_; }
  std::optional<platform::ScreenRect> own_window_rect() override;
  std::optional<bool> own_window_visible() override;
  std::optional<uint32_t> own_window_dpi() override;

 private:
  struct WindowFacts {
    std::optional<platform::ScreenRect> rect;
    std::optional<bool> visible;
    std::optional<uint32_t> dpi;
  };
  WindowFacts window_facts();

  shell::App& app_;
  std::shared_ptr<shell::Window> main_;
  platform::Hwnd hwnd_;
  std::mutex mutex_;
  std::chrono::steady_clock::time_point window_read_{};
  WindowFacts window_;
  std::chrono::steady_clock::time_point monitors_read_{};
  std::optional<std::vector<HostMonitor>> monitors_;
};

}  // namespace tarnel
