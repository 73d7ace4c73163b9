#pragma once
// The bus probe's child (bus_probe.h): a small program of its own,
// kBusProbeProgram beside the executable, whose main is this. A fresh
// program may use GLib and threads as it likes, which a child forked from
// our threaded process may not; and it maps a few libraries where the
// executable maps nearly two hundred, so it answers about as soon as a fork
// did (docs/linux-desktop.md).
//
// Its arguments: "--parent=<pid>", the process that
// waits for it; "--within-ms=<n>", the time it has; "--session=<address>",
// "--system=<address>", "--accessibility=<address>" for each bus that has
// one; "--no-bridge" when the toolkit's accessibility bridge is off. It
// answers on standard output, one line per bus as soon as it knows:
// "<bus> ok <address>", "<bus> fail <why>" or "<bus> skip" (not tried), the
// bus being "session", "system" or "accessibility".
#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/linux/buses/bus_probe.h"

namespace tarnel::platform::linux_desktop {

inline constexpr const char* kBusProbeProgram = "tarnel_bus_probe";

inline constexpr const char* kSessionBusName = "session";
inline constexpr const char* kSystemBusName = "system";
inline constexpr const char* kAccessibilityBusName = "accessibility";
// A line longer than this is cut; the answer as a whole is at most four.
inline constexpr size_t kMaxProbeLineBytes = 1024;

// The arguments after the program's name that ask the child to try these
// buses for `parent` within `within_ms`.
std::vector<std::string> bus_probe_arguments(const BusAddresses& addresses, pid_t parent, int within_ms);

// The child's main: tries the buses its arguments name and ends. It ends at once with its
// parent (PR_SET_PDEATHSIG: the parent is the thread that started it), also
// when the parent ended before it could say so, and by itself soon after
// its time should the parent never end it.
[[noreturn]] void bus_probe_main(int argc, char** argv);

}  // namespace tarnel::platform::linux_desktop
