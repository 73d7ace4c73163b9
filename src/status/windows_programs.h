#pragma once
// The Windows programs the status commands run, and how.
//
// They are resolved in the system folder (%SystemRoot%\System32), never on
// the search path or in the working folder, where a planted program of the
// same name would run in their place. cmd, which starts netsh itself, gets
// the system folder as its working folder for the same reason: cmd looks in
// its working folder first.
//
// Every run has a time limit: a hung program is killed with its children
// and its worker (or the headset thread) goes on.
#include <chrono>
#include <string>
#include <string_view>

#include "common/process_runner.h"

namespace tarnel::status {

inline constexpr std::chrono::milliseconds kNetshTimeLimit{15'000};
inline constexpr std::chrono::milliseconds kPowercfgTimeLimit{15'000};
inline constexpr std::chrono::milliseconds kPowerShellTimeLimit{30'000};

// %SystemRoot% ("C:\Windows" when unset).
std::string system_root();
// %SystemRoot%\System32.
std::string system_folder();
// %SystemRoot%\System32\<file>.
std::string system_program(std::string_view file);
// %SystemRoot%\System32\WindowsPowerShell\v1.0\powershell.exe.
std::string powershell_program();

// cmd /C start "" <address>: opens a settings page or a URI with its
// handler; started, never waited for. The start error's text on failure.
Status open_with_start(ProcessRunner& programs, std::string_view address);

}  // namespace tarnel::status
