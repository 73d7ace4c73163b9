#pragma once
// Tries the desktop's buses at start-up, from a child process, against one
// deadline for all. GDBus connects on threads of its own and of GLib's
// pool, and an attempt can hang in GLib's hands past any cancel (a bus that
// authenticates and never answers Hello holds it 25 s); in a child, the
// process itself starts no thread until its environment is set
// (common/process_environment.h), and whatever the child still waits for
// ends with it at the deadline.
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "common/result.h"

namespace tarnel::platform::linux_desktop {

// Where the buses are, read from the environment as it came.
struct BusAddresses {
  Result<std::string> session = fail(std::string("not read"));
  Result<std::string> system = fail(std::string("not read"));
  // AT_SPI_BUS_ADDRESS as the user set it; none: the accessibility bus's
  // launcher on the session bus is asked, as the bridge would.
  std::optional<std::string> accessibility;
  // The user turned the toolkit's accessibility bridge off (NO_AT_BRIDGE=1).
  bool bridge_off = false;
};

BusAddresses desktop_bus_addresses();

// What trying the buses found: ok for a bus that answered, else why not.
struct BusVerdict {
  Status session = fail(std::string("not tried"));
  Status system = fail(std::string("not tried"));
  // The accessibility bus's address when it answered; none when it was not
  // tried (the bridge is off, or there is no session bus to ask).
  std::optional<Result<std::string>> accessibility;
};

class BusProbe {
 public:
  // Starts the child, which tries every bus at once. Called before any
  // thread of ours or of GLib starts: a fork copies only the caller's, and
  // the child uses GLib.
  static BusProbe start(const BusAddresses& addresses, std::chrono::steady_clock::time_point deadline);
  BusProbe(BusProbe&& other) noexcept;
  BusProbe& operator=(BusProbe&&) = delete;
  ~BusProbe();

  // Reads the child's answers until all came or the deadline passed, then
  // ends and reaps the child. What had not answered by then did not answer.
  BusVerdict finish();

 private:
  BusProbe(BusAddresses addresses, std::chrono::steady_clock::time_point deadline)
      : addresses_(std::move(addresses)), deadline_(deadline) {}
  void end_child();

  BusAddresses addresses_;
  std::chrono::steady_clock::time_point deadline_;
  pid_t child_ = -1;
  int answers_ = -1;                // the read end of the child's pipe
  std::optional<std::string> start_error_;  // why there is no child
};

}  // namespace tarnel::platform::linux_desktop
