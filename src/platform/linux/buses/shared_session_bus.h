#pragma once
// GLib's shared session connection (g_bus_get: the tray's indicator, GIO's
// launches, the file manager's call), under the size guard our own
// connections have. GDBus keeps its read buffer as large as the largest
// message it has read for as long as the connection lives, and GLib keeps
// the shared connection for as long as anyone holds it: after a dropped
// message its holders are asked to let go, and once it is gone they take up
// a new one, at most once per kRenewSpacing.
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

// A flood of large messages renews the connection at once, then at most once
// per this spacing (each renewal registers the tray's icon again).
inline constexpr std::chrono::milliseconds kRenewSpacing{10000};
// How long the holders have to let go. One that keeps it past this (another
// library's, say) keeps the old connection, still guarded, for everyone.
inline constexpr std::chrono::milliseconds kLetGoLimit{5000};

// Those in the process that hold the shared connection and can let go of it.
// Both run on the default main context, `let_go` before the connection is
// released and `take_up` once it is gone (or kLetGoLimit has passed, or the
// bus is gone, or a new one could not be had): they drop every reference to
// it and get one again. `take_up` is told whether there is a guarded
// connection to take, and the unique names of the peers whose answers to a
// call were dropped (the last kRefusedPeersKept).
struct SharedBusTakeUp {
  bool connected = true;
  std::vector<std::string> refused_peers;
};
struct SharedBusHolders {
  std::function<void()> let_go;
  std::function<void(const SharedBusTakeUp&)> take_up;
};

inline constexpr size_t kRefusedPeersKept = 16;
// A renewal that could not get a new connection tries again after this,
// doubling up to the last: meanwhile GLib makes an unguarded one for whoever
// asks first, which the next try guards.
inline constexpr std::chrono::milliseconds kRenewRetryFirst{1000};
inline constexpr std::chrono::milliseconds kRenewRetryMax{60000};

// Obtains the shared connection when the session bus has a local address
// (never starting a bus), guards it and keeps it, so that every later
// g_bus_get returns the guarded one. A bus that goes away does not end the
// process. Blocks until GLib has connected or failed; idempotent.
Status guard_shared_session_bus();

// Who is asked to let go after a dropped message; set once, before the
// default main context runs (a renewal runs there, so none comes earlier).
void set_shared_bus_holders(SharedBusHolders holders);

// Renewals done so far, those that found the old connection held elsewhere
// past kLetGoLimit, and those that could not get a new one (for tests and
// the log). A connection once found held elsewhere is not renewed again: its
// holders keep it for the process's life (GTK's file transfer portal, the
// settings backend), and each try would take the tray's icon down for the
// holders' limit.
size_t shared_bus_renewals();
size_t shared_bus_renewals_held_elsewhere();
size_t shared_bus_renewals_failed();

}  // namespace tarnel::platform::linux_desktop
