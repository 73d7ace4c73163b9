#pragma once
// The one way the product runs another program.
//
// A program gets an argument array, never a shell string: nothing a user or a
// device names can change what runs. Standard input is the null device, so a
// program that asks a question cannot hang on it; standard output and
// standard error are read at the same time (a full pipe never stalls the
// program) and kept up to a cap each. With a time limit, a program still
// running at its end is killed together with its children (its process
// group), so a hung program cannot pile up blocked workers.
//
// Runners are safe for concurrent use from any thread: each run owns its
// process, pipes and buffers. The caller's thread blocks until the program
// ends (or its limit does).
//
// Implementations: the real POSIX runner below; `FakeProcessRunner`
// (common/fake_process_runner.h) for tests; the simulated Windows, which
// answers for Windows-only programs and hands the rest to the real runner.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"

namespace tarnel {

// Per stream: plenty for every program's report, small enough for a worker.
inline constexpr size_t kDefaultOutputCapBytes = 4 * 1024 * 1024;

struct ProcessCommand {
  // A path, or a bare name looked up on the search path of this process.
  std::string program;
  // Ordinary arguments; a name that could start with "-" goes after "--" or
  // as "./name" (the caller's business: the runner never reads them).
  std::vector<std::string> args;
  // Appended verbatim after the quoted arguments on Windows' command line
  // (cmd's "/C ..." texts that must not be quoted). A POSIX run passes it as
  // one more argument: there is no shell to read it.
  std::optional<std::string> raw_argument;
  // Added to (or replacing in) the runner's environment.
  std::vector<std::pair<std::string, std::string>> env;
  // The working folder; the caller's when none.
  std::optional<std::filesystem::path> cwd;
  // Killed with its children when still running after this; none waits
  // without end (every caller in the product gives one).
  std::optional<std::chrono::milliseconds> time_limit;
  // Bytes kept per stream; the rest is read and dropped.
  size_t output_cap = kDefaultOutputCapBytes;
  // Descriptors of this process the program gets as 3, 4, ... in this order
  // (named to it as inherited_fd_path): a file proved regular is handed over
  // as it was opened, never opened again by a name someone may have swapped.
  std::vector<int> inherited_fds;
};

// The name under which the program reaches inherited_fds[index].
std::string inherited_fd_path(size_t index);

struct ProcessOutput {
  // The exit code; none when the program was ended by a signal or its time
  // limit.
  std::optional<int> exit_code;
  int signal = 0;          // the ending signal, 0 when it exited
  bool timed_out = false;  // killed at its time limit
  std::string out;
  std::string err;
  bool out_truncated = false;
  bool err_truncated = false;

  bool success() const { return exit_code && *exit_code == 0; }
};

// "exit code 2", "signal 9", "killed at its time limit".
std::string describe_exit(const ProcessOutput& output);

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Runs the program to its end. An error only when it could not be started
  // or waited for: the OS error text ("No such file or directory (os error 2)").
  virtual Result<ProcessOutput> run(const ProcessCommand& command) = 0;
  // Starts the program and leaves it running; nothing is captured and the
  // caller never waits (the runner reaps it). An error when it could not start.
  virtual Status start_detached(const ProcessCommand& command) = 0;
};

// fork/exec through posix_spawn, each program in a process group of its own.
// Its programs get the environment the process came with (user_environment
// in common/process_environment.h), not the one our own libraries were
// given: the web engine's allocator tuning and the buses hidden from the
// toolkit are not theirs.
std::shared_ptr<ProcessRunner> make_posix_process_runner();
// The same with an environment of the caller's ("NAME=value" entries).
std::shared_ptr<ProcessRunner> make_posix_process_runner(std::vector<std::string> environment);

// Windows' command line for CreateProcessW: the program and each argument
// quoted by the rules its C runtime parses with (quotes only when needed;
// backslashes doubled only before a quote or the closing quote), then the
// raw argument verbatim after one space.
std::string windows_quote_argument(std::string_view arg);
std::string windows_command_line(const ProcessCommand& command);

}  // namespace tarnel
