#pragma once
// Where the session and system buses are, and which addresses we connect to
// at all. Only local sockets are used: GLib would also run a program for
// `autolaunch:` and reach out over the network for `tcp:`/`nonce-tcp:`,
// and the accessibility bus's address comes from whoever owns its launcher's
// name. No bus is ever started by us.
#include <string>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

// The entries of a D-Bus address list (`;`-separated) whose transport is
// `unix:`, in their order; an error naming the refused transports when none
// is left.
Result<std::string> local_bus_address(const std::string& address);

// DBUS_SESSION_BUS_ADDRESS, else `$XDG_RUNTIME_DIR/bus` when it is a socket
// owned by our user (systemd's user bus), as a local address.
Result<std::string> session_bus_address();
// DBUS_SYSTEM_BUS_ADDRESS, else the well-known system socket.
Result<std::string> system_bus_address();

}  // namespace tarnel::platform::linux_desktop
