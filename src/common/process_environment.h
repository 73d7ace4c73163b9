#pragma once
// The process sets its own environment at one point only, at start-up,
// before any thread of ours or of GLib starts: glibc's setenv may move the
// table of variables under a getenv running beside it, and GLib, GTK and
// WebKit read that table from threads of their own. So every change the
// program makes (the web view's switches, the engine's tuning, the buses
// hidden from the toolkit) is gathered first and made by one call of
// apply_process_environment. After it a variable that step set may only be
// given another value (replace_process_variable: a hidden bus shown).
// The only threads then are those a library starts as it loads, before our
// main function (WebKit's allocator starts its scavenger, which reads the
// environment only as it loads).
//
// The programs we run for the user (the file tools, the opener) get the
// environment as the process received it: the engine's tuning and the buses
// we hid from our own libraries are ours, not theirs. So is the start-up id
// the launcher gave us (DESKTOP_STARTUP_ID, XDG_ACTIVATION_TOKEN): it is
// spent on our first window, and they never get it.
#include <string>
#include <vector>

#include "common/result.h"

namespace tarnel {

struct EnvironmentSetting {
  std::string name;
  std::string value;
  // Leaves a variable the user set already (to any value) as it is.
  bool unless_set = false;
};

// Keeps a copy of the environment as it came, then makes every setting in
// order (a later one of the same name wins). `threads_at_start` is
// running_threads() as the program's main function began. An error, with
// nothing changed, when more threads run than then, when it was called
// before, or when a name is not a variable's name.
Status apply_process_environment(const std::vector<EnvironmentSetting>& settings, size_t threads_at_start);

// Replaces the value of a variable that is set now, after threads run: a bus
// hidden from the toolkit behind "disabled:" that answered later. glibc
// replaces a variable that is there by storing one pointer in its table: the
// table does not move, and the old text is never freed, so a getenv beside it
// reads the old value or the new. An error for a variable that is not set
// (adding one may move the table) or a name that is not a variable's.
Status replace_process_variable(const std::string& name, const std::string& value);

// The environment as the process received it, "NAME=value" entries in their
// order, without our start-up id; before apply_process_environment, the
// environment as it is now, without it.
std::vector<std::string> user_environment();

// The threads of this process now; 0 when the system does not say.
size_t running_threads();

}  // namespace tarnel
