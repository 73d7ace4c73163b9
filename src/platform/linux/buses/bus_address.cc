/*
 * Settles which address to use for the session and system buses without connecting to either. A
 * non-empty environment variable decides alone and passes through local_bus_address(), which keeps
 * only unix: entries; without one, a default socket path is used. A refused variable is an error
 * and does not fall back to that default.
 */
#include "platform/linux/buses/bus_address.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace tarnel::platform::linux_desktop {

namespace {

// An address from a peer may be anything: the error shows a bounded piece.
constexpr size_t kMaxShownAddress = 80;

// Works on bytes, so each byte of a non-ASCII character becomes its own '?'.
std::string shown(std::string_view text) {
  std::string out;
  for (char c : text.substr(0, kMaxShownAddress)) out += (c >= 0x20 && c < 0x7f) ? c : '?';
  if (text.size() > kMaxShownAddress) out += "…";
  return out;
}

}  // namespace

Result<std::string> local_bus_address(const std::string& address) {
  std::string kept, refused;
  size_t start = 0;
  while (start <= address.size()) {
    size_t end = address.find(';', start);
    if (end == std::string::npos) end = address.size();
    std::string_view entry(address.data() + start, end - start);
    if (!entry.empty()) {
      if (entry.starts_with("unix:")) {
        if (!kept.empty()) kept += ';';
        kept += entry;
      } else {
        if (!refused.empty()) refused += ", ";
        // Names only the transport: "tcp:host=b" is reported as "tcp:". An entry without a colon
        // is shown whole, up to the limit.
        refused += shown(entry.substr(0, entry.find(':') == std::string_view::npos ? entry.size() : entry.find(':') + 1));
      }
    }
    start = end + 1;
  }
  // One local entry is enough: "tcp:host=b;unix:path=/a" gives "unix:path=/a" and no error. An
  // empty string or ";;" leaves both lists empty.
  if (!kept.empty()) return kept;
  if (refused.empty()) return fail(std::string("bus address is empty"));
  return fail("bus address refused: only local sockets (unix:) are used, not " + refused);
}

Result<std::string> session_bus_address() {
  if (const char* set = std::getenv("DBUS_SESSION_BUS_ADDRESS"); set && *set) return local_bus_address(set);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || runtime[0] != '/')
    return fail(std::string("no session bus (DBUS_SESSION_BUS_ADDRESS unset, no XDG_RUNTIME_DIR)"));
  std::string path = std::string(runtime) + "/bus";
  // Another user's socket, or a file of another kind, is not our session.
  struct stat st;
  // lstat does not follow links, so a symbolic link at this path is turned down even when it leads
  // to a socket of ours.
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != geteuid())
    return fail("no session bus (DBUS_SESSION_BUS_ADDRESS unset, no socket of ours at " + shown(path) + ")");
  // A ',' or ';' in the directory's name would otherwise be read as a separator within the
  // address.
  gchar* escaped = g_dbus_address_escape_value(path.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

// The default path is not checked here; a missing socket shows only when something connects.
Result<std::string> system_bus_address() {
  if (const char* set = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); set && *set) return local_bus_address(set);
  return std::string("unix:path=/var/run/dbus/system_bus_socket");
}

}  // namespace tarnel::platform::linux_desktop
