#include "common/process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

#include <fmt/format.h>

#include "common/os_error.h"
#include "common/process_environment.h"
#include "common/spawn_setup.h"

namespace tarnel {

std::string describe_exit(const ProcessOutput& output) {
  if (output.timed_out) return "killed at its time limit";
  if (output.exit_code) return fmt::format("exit code {}", *output.exit_code);
  return fmt::format("signal {}", output.signal);
}

namespace {

// The first number after standard input, output and error.
constexpr size_t kFirstInheritedFd = 3;

using Clock = std::chrono::steady_clock;

// Owns a file descriptor.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
  Fd& operator=(Fd&& o) noexcept {
    reset();
    fd_ = std::exchange(o.fd_, -1);
    return *this;
  }
  ~Fd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The runner's environment with the command's additions in place.
std::vector<std::string> merged_environment(const std::vector<std::string>& base, const ProcessCommand& command) {
  std::map<std::string, std::string> added;
  for (const auto& [k, v] : command.env) added[k] = v;
  std::vector<std::string> out;
  for (const auto& e : base) {
    std::string_view entry(e);
    auto eq = entry.find('=');
    if (eq != std::string_view::npos && added.contains(std::string(entry.substr(0, eq)))) continue;
    out.emplace_back(entry);
  }
  for (const auto& [k, v] : added) out.push_back(k + "=" + v);
  return out;
}

struct Spawned {
  pid_t pid = 0;
  Fd out, err;
};

// Starts the program in its own process group with stdin on the null
// device; with `capture`, stdout and stderr go to fresh pipes, otherwise to
// the null device too.
Result<Spawned> spawn(const std::vector<std::string>& environment, const ProcessCommand& command, bool capture) {
  std::vector<std::string> argv_text{command.program};
  argv_text.insert(argv_text.end(), command.args.begin(), command.args.end());
  if (command.raw_argument) argv_text.push_back(*command.raw_argument);
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  auto env_text = merged_environment(environment, command);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);

  // Close-on-exec pipes: a program another thread starts meanwhile never
  // inherits our ends (and so never holds them open).
  int out_pipe[2] = {-1, -1}, err_pipe[2] = {-1, -1};
  if (capture) {
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) return fail(os_error_text(errno));
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
      int e = errno;
      ::close(out_pipe[0]), ::close(out_pipe[1]);
      return fail(os_error_text(e));
    }
  }
  Fd out_read(out_pipe[0]), out_write(out_pipe[1]), err_read(err_pipe[0]), err_write(err_pipe[1]);

  // Each inherited descriptor goes through a close-on-exec copy above every
  // number it is given as, so that dup2 never meets itself (which would
  // leave close-on-exec set) and only the child's copy stays open.
  std::vector<Fd> handed;
  for (int fd : command.inherited_fds) {
    int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, int(kFirstInheritedFd + command.inherited_fds.size()));
    if (copy < 0) return fail(os_error_text(errno));
    handed.emplace_back(copy);
  }

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  for (size_t i = 0; i < handed.size(); ++i)
    posix_spawn_file_actions_adddup2(&setup.actions, handed[i].get(), int(kFirstInheritedFd + i));
  if (capture) {
    posix_spawn_file_actions_adddup2(&setup.actions, out_write.get(), 1);
    posix_spawn_file_actions_adddup2(&setup.actions, err_write.get(), 2);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&setup.actions, 2, "/dev/null", O_WRONLY, 0);
  }
  if (command.cwd) posix_spawn_file_actions_addchdir_np(&setup.actions, command.cwd->c_str());
  // Its own process group, so the time limit can end its children too.
  setup.own_group_and_default_signals();

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, command.program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  if (rc != 0) return fail(os_error_text(rc));
  return Spawned{pid, std::move(out_read), std::move(err_read)};
}

struct Stream {
  Fd fd;
  std::string* text;
  bool* truncated;
};

// Reads one chunk into the stream's text, keeping at most `cap` bytes.
// False at the end of the stream or on an error.
bool read_chunk(Stream& s, size_t cap) {
  char buf[16384];
  ssize_t n = ::read(s.fd.get(), buf, sizeof buf);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  if (n <= 0) return false;
  size_t room = s.text->size() < cap ? cap - s.text->size() : 0;
  s.text->append(buf, std::min(room, size_t(n)));
  if (size_t(n) > room) *s.truncated = true;
  return true;
}

int wait_for(pid_t pid, int options) {
  int status = 0;
  pid_t r;
  do r = ::waitpid(pid, &status, options);
  while (r < 0 && errno == EINTR);
  return r == pid ? status : -1;
}

class PosixProcessRunner final : public ProcessRunner {
 public:
  explicit PosixProcessRunner(std::optional<std::vector<std::string>> environment)
      : environment_(std::move(environment)) {}

  Result<ProcessOutput> run(const ProcessCommand& command) override {
    auto spawned = spawn(environment(), command, true);
    if (!spawned) return fail(spawned.error());
    ProcessOutput out;
    std::optional<Clock::time_point> deadline;
    if (command.time_limit) deadline = Clock::now() + *command.time_limit;

    std::vector<Stream> open;
    open.push_back({std::move(spawned->out), &out.out, &out.out_truncated});
    open.push_back({std::move(spawned->err), &out.err, &out.err_truncated});
    while (!open.empty()) {
      int wait_ms = -1;
      if (deadline) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
        if (left <= 0) {
          out.timed_out = true;
          break;
        }
        wait_ms = int(std::min<long long>(left, 60'000));
      }
      pollfd fds[2];
      for (size_t i = 0; i < open.size(); ++i) fds[i] = {open[i].fd.get(), POLLIN, 0};
      int n = ::poll(fds, nfds_t(open.size()), wait_ms);
      if (n < 0 && errno != EINTR) break;
      for (size_t i = open.size(); n > 0 && i-- > 0;) {
        if (fds[i].revents == 0) continue;
        if (!read_chunk(open[i], command.output_cap)) open.erase(open.begin() + long(i));
      }
    }
    int status = -1;
    if (out.timed_out) {
      // The program itself may have ended and only a child of its kept the
      // pipes open: then its exit code stands.
      status = wait_for(spawned->pid, WNOHANG);
      out.timed_out = status == -1;
      // The whole group: a script's children would otherwise live on.
      ::kill(-spawned->pid, SIGKILL);
    }
    if (status == -1) status = wait_for(spawned->pid, 0);
    if (status == -1) return fail(os_error_text(errno));
    if (!out.timed_out && WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
    return out;
  }

  Status start_detached(const ProcessCommand& command) override {
    auto spawned = spawn(environment(), command, false);
    if (!spawned) return fail(spawned.error());
    // Reaped by a thread of its own, so no zombie is left behind.
    std::thread([pid = spawned->pid] { wait_for(pid, 0); }).detach();
    return ok();
  }

 private:
  std::vector<std::string> environment() const { return environment_ ? *environment_ : user_environment(); }

  const std::optional<std::vector<std::string>> environment_;
};

}  // namespace

std::shared_ptr<ProcessRunner> make_posix_process_runner() { return std::make_shared<PosixProcessRunner>(std::nullopt); }

std::shared_ptr<ProcessRunner> make_posix_process_runner(std::vector<std::string> environment) {
  return std::make_shared<PosixProcessRunner>(std::move(environment));
}

std::string windows_quote_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows: then each is doubled
    // and the quote escaped.
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out.push_back(c);
  }
  // Before the closing quote they are doubled too.
  out.append(backslashes * 2, '\\');
  out.push_back('"');
  return out;
}

std::string windows_command_line(const ProcessCommand& command) {
  std::string line = windows_quote_argument(command.program);
  for (const auto& a : command.args) line += " " + windows_quote_argument(a);
  if (command.raw_argument) line += " " + *command.raw_argument;
  return line;
}

std::string inherited_fd_path(size_t index) { return "/dev/fd/" + std::to_string(kFirstInheritedFd + index); }

}  // namespace tarnel
