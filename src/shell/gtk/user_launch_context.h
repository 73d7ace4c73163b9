#pragma once
// What a program the opener starts for the user gets: the environment the
// process came with (common/process_environment.h), not the web engine's
// tuning or the buses hidden from our own libraries.
typedef struct _GAppLaunchContext GAppLaunchContext;

namespace tarnel::shell::gtk {

// A new launch context (the caller unrefs it) whose environment is the
// user's as it came. Any thread.
GAppLaunchContext* user_launch_context();

}  // namespace tarnel::shell::gtk
