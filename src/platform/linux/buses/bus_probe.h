#pragma once
// Tries the desktop's buses at start-up, from a child process, against one
// deadline for all. GDBus connects on threads of its own and of GLib's
// pool, and an attempt can hang in GLib's hands past any cancel (a bus that
// authenticates and never answers Hello holds it 25 s); in a child, the
// process itself starts no thread until its environment is set
// (common/process_environment.h), and whatever the child still waits for
// ends with it at the deadline. The child is a program of its own started
// afresh (bus_probe_child.h): our process runs library threads from its
// start, and a child forked from it may do nothing but exec.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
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
  // Starts the child, which tries every bus at once: `program`, else ours
  // beside the executable, in a process group of its own that is ended
  // whole. Its parent is the calling thread, which must outlive it
  // (PR_SET_PDEATHSIG): the main thread. `deadline` is the product's
  // kBusOpenLimitMs from start-up; a test hands in its own.
  static BusProbe start(const BusAddresses& addresses, std::chrono::steady_clock::time_point deadline,
                        const std::optional<std::filesystem::path>& program = std::nullopt);
  BusProbe(BusProbe&& other) noexcept;
  BusProbe& operator=(BusProbe&&) = delete;
  // Ends the child if it still runs; one that cannot be reaped at once is
  // reaped by a thread of its own, so destroy the probe only where a thread
  // may start (after the environment step).
  ~BusProbe();

  // Reads the child's answers until all came or the deadline passed, then
  // ends the child and reaps it while the deadline allows: never later.
  // What had not answered by then did not answer.
  BusVerdict finish();

 private:
  BusProbe(BusAddresses addresses, std::chrono::steady_clock::time_point deadline)
      : addresses_(std::move(addresses)), deadline_(deadline) {}
  // Kills the child and reaps it if that can be done by `until`.
  void end_child(std::chrono::steady_clock::time_point until);

  BusAddresses addresses_;
  std::chrono::steady_clock::time_point deadline_;
  int limit_ms_ = 0;                        // the time the buses were given, for the verdict's text
  pid_t child_ = -1;                        // until it is reaped
  int answers_ = -1;                        // the read end of the child's standard output
  std::optional<std::string> start_error_;  // why there is no child
};

}  // namespace tarnel::platform::linux_desktop
