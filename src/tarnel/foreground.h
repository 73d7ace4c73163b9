#pragma once
// The foreground watcher: while the watched player is the foreground program
// the tarnel steps aside (hidden, and the keeper, tracker and sampler pause).
#include <optional>
#include <string>

#include "platform/platform.h"
#include "shell/shell.h"
#include "tarnel/tarnel_state.h"

namespace tarnel {

// The player's program, without the system's executable suffix: its file is
// "spotify.exe" on Windows and "spotify" on Linux.
inline constexpr std::string_view kWatchedProgram = "spotify";

// UTF-16 up to its first NUL (at most 260 units) as UTF-8; a lone surrogate
// becomes U+FFFD.
std::string exe_name_utf8(const std::u16string& exe);
// The watched program's file name (the program and `suffix`), ASCII letters
// compared without case, nothing more or less.
bool is_watched_executable(const std::string& utf8_name, std::string_view suffix = ".exe");

// Whether the foreground window belongs to the watched program; every
// failing call counts as no.
bool foreground_is_watched(platform::Platform& p);

struct ForegroundWatcher {
  bool previous = false;
};

// One cycle: the new matched value when it changed.
std::optional<bool> foreground_step(platform::Platform& p, ForegroundWatcher& w);

// Acts on a change: sets TARNEL_PAUSED, then hides `main`, or shows it and
// puts it on top when the tarnel is enabled.
void apply_foreground_change(shell::App& app, TarnelState& state, bool matched, bool enabled);

}  // namespace tarnel
