#pragma once
// The running settings: one live record behind the settings lock, and the two
// flags that mirror single settings for threads that poll them.
#include <atomic>
#include <memory>
#include <mutex>

#include "settings/settings_record.h"

namespace tarnel {
namespace shell {
class App;
class StateRegistry;
}  // namespace shell

// Registered once in the shell's managed state by the setup hook; from then
// on only the apply step replaces the record, always whole. The lock is held
// only while a record is copied in or out.
class SettingsState {
 public:
  explicit SettingsState(Settings settings) : settings_(std::move(settings)) {}

  Settings snapshot() const {
    std::lock_guard lock(mutex_);
    return settings_;
  }

  void replace(const Settings& next) {
    std::lock_guard lock(mutex_);
    settings_ = next;
  }

 private:
  mutable std::mutex mutex_;
  Settings settings_;
};

// A copy of the live record; the defaults while none is registered.
Settings current_settings(shell::App& app);
Settings current_settings(const shell::StateRegistry& state);

// Registers `settings` as the live record unless one is registered already
// (then that one stays). Returns the registered state.
std::shared_ptr<SettingsState> register_settings_state(shell::StateRegistry& state, const Settings& settings);

// The tarnelEnabled and avoidCaption settings, mirrored for threads that must
// not take the settings lock on every pass; readers poll them. Written on the
// main thread only: by the setup hook, then when the setting changes.
struct SettingFlags {
  std::atomic<bool> TARNEL_ENABLED{false};
  std::atomic<bool> AVOID_CAPTION{true};
};

// The registered flags (registered by the setup sequence).
std::shared_ptr<SettingFlags> setting_flags(shell::StateRegistry& state);

}  // namespace tarnel
