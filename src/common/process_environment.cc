#include "common/process_environment.h"

#include <dirent.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <thread>

#include "common/os_error.h"

extern char** environ;

namespace tarnel {

namespace {

// Written once, by apply_process_environment before any thread of ours
// starts; only read after that, from any thread.
std::optional<std::vector<std::string>> g_as_it_came;

// A launcher hands us a start-up id (X11) or an activation token (Wayland)
// for our own first window; GTK spends it and unsets it. A program we start
// with it would claim a notification that is over and may open unfocused.
bool our_start_up_id(std::string_view entry) {
  return entry.starts_with("DESKTOP_STARTUP_ID=") || entry.starts_with("XDG_ACTIVATION_TOKEN=");
}

// The environment now, less our start-up id.
std::vector<std::string> environment_now() {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e)
    if (!our_start_up_id(*e)) out.emplace_back(*e);
  return out;
}

constexpr auto kJoinedThreadLeaves = std::chrono::milliseconds(500);

bool variable_name(const std::string& name) { return !name.empty() && name.find('=') == std::string::npos; }

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The ids of this process's threads, as /proc lists them.
std::vector<std::string> thread_ids() {
  std::vector<std::string> ids;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return ids;
  while (dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ids.emplace_back(entry->d_name);
  closedir(tasks);
  return ids;
}

// The names of this process's threads, for a refusal's text.
std::string thread_names() {
  std::string names;
  for (const auto& id : thread_ids()) {
    std::string comm = read_text("/proc/self/task/" + id + "/comm");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    names += (names.empty() ? "" : ", ") + comm;
  }
  return names;
}

}  // namespace

size_t running_threads() { return thread_ids().size(); }

Status apply_process_environment(const std::vector<EnvironmentSetting>& settings, size_t threads_at_start) {
  if (g_as_it_came) return fail("the environment was set already: it changes at one point only");
  // A thread just joined may still be listed for a moment as it leaves.
  size_t threads = running_threads();
  for (auto until = std::chrono::steady_clock::now() + kJoinedThreadLeaves;
       threads > threads_at_start && std::chrono::steady_clock::now() < until; threads = running_threads())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (threads > threads_at_start)
    return fail("the environment is changed only before any thread of ours starts; " + std::to_string(threads) +
                " run (" + thread_names() + "), " + std::to_string(threads_at_start) + " when the program began");
  for (const auto& s : settings)
    if (!variable_name(s.name)) return fail("not a variable's name: `" + s.name + "`");
  g_as_it_came = environment_now();
  for (const auto& s : settings) {
    if (setenv(s.name.c_str(), s.value.c_str(), s.unless_set ? 0 : 1) != 0)
      return fail("failed to set environment variable " + s.name + " to `" + s.value + "`: " + os_error_text(errno));
  }
  return ok();
}

Status replace_process_variable(const std::string& name, const std::string& value) {
  if (!variable_name(name)) return fail("not a variable's name: `" + name + "`");
  if (!std::getenv(name.c_str())) return fail("only a variable that is set is replaced: " + name + " is not");
  if (setenv(name.c_str(), value.c_str(), 1) != 0)
    return fail("failed to set environment variable " + name + " to `" + value + "`: " + os_error_text(errno));
  return ok();
}

std::vector<std::string> user_environment() { return g_as_it_came ? *g_as_it_came : environment_now(); }

}  // namespace tarnel
