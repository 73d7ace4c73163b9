#pragma once
// The facilities of the simulated or real Windows, handed together to the
// code that calls them. Registered once in managed state.
#include <memory>

#include "common/process_runner.h"
#include "platform/app_bar.h"
#include "platform/audio_devices.h"
#include "platform/bluetooth.h"
#include "platform/clock_app.h"
#include "platform/console_text.h"
#include "platform/desktop_pages.h"
#include "platform/display_brightness.h"
#include "platform/file_drags.h"
#include "platform/headset_battery.h"
#include "platform/host_facts.h"
#include "platform/input.h"
#include "platform/media_sessions.h"
#include "platform/monitors.h"
#include "platform/net_interfaces.h"
#include "platform/power.h"
#include "platform/power_saver.h"
#include "platform/processes.h"
#include "platform/radios.h"
#include "platform/screen.h"
#include "platform/ui_automation.h"
#include "platform/wifi.h"
#include "platform/window_manager.h"

namespace tarnel::platform {

struct Platform {
  std::shared_ptr<WindowManager> windows;
  std::shared_ptr<Monitors> monitors;
  std::shared_ptr<Input> input;
  std::shared_ptr<Screen> screen;
  std::shared_ptr<Processes> processes;
  std::shared_ptr<AppBar> app_bar;
  std::shared_ptr<UiAutomation> uia;
  // System status and devices.
  std::shared_ptr<Power> power;
  std::shared_ptr<NetInterfaces> net;
  std::shared_ptr<Radios> radios;
  std::shared_ptr<Bluetooth> bluetooth;
  std::shared_ptr<DisplayBrightness> brightness;
  // Facilities that Windows serves by running its own programs (netsh,
  // powercfg, PowerShell, cmd's start) through `programs`. Empty on a
  // simulated or Windows platform, where the status commands run those
  // programs; a platform with its own service (the Linux desktop) sets them.
  std::shared_ptr<Wifi> wifi{};
  std::shared_ptr<PowerSaver> power_saver{};
  std::shared_ptr<HeadsetBattery> headset_battery{};
  std::shared_ptr<DesktopPages> pages{};
  // Set where the desktop names the Clock app in its own accessibility tree
  // (AT-SPI); empty on a simulated or Windows platform, where the reader
  // finds the app through `processes`, `windows` and `uia`.
  std::shared_ptr<ClockApp> clock_app{};
  // Every program the product runs; on a simulated platform the Windows
  // programs answer from models and the rest run for real.
  std::shared_ptr<ProcessRunner> programs;
  std::shared_ptr<ConsoleText> console;
  // Set on a simulated platform: binds the running display's facts.
  std::shared_ptr<HostBinding> host;
  // Core Audio (endpoint volume, loopback capture) and the media-session manager.
  std::shared_ptr<AudioDevices> audio;
  std::shared_ptr<MediaSessions> media;
  // Set where a file drag announces itself (X11); none on Windows.
  std::shared_ptr<FileDrags> file_drags{};
};

}  // namespace tarnel::platform
