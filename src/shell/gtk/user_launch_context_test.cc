/*
 * Runs the environment step and then builds a launch context, all inside one child process, and
 * compares the context's environment with the one set up before the step.
 */
#include "shell/gtk/user_launch_context.h"

#include <gtest/gtest.h>

#include <gio/gio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/process_environment.h"

namespace tarnel::shell::gtk {
namespace {

// In a child process of its own: the environment step is made once per process.
TEST(UserLaunchContext, ProgramsTheOpenerStartsGetTheEnvironmentAsItCame) {
  // The child tells its result by exit code: 2 when the environment step returns false, 1 when a
  // check fails, 0 when none does. The variables cover separate cases: one the step adds must be
  // absent, one it changes must have its first value back, one it leaves alone must survive, and
  // one unset after the step must stay out. Failures gather in `wrong`, so one run names them all
  // on stderr.
  EXPECT_EXIT(
      {
        unsetenv("GLIBC_TUNABLES");
        setenv("TARNEL_TEST_USERS_OWN", "theirs", 1);
        setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus", 1);
        setenv("DESKTOP_STARTUP_ID", "launcher-1234_TIME5678", 1);
        if (!apply_process_environment({{"GLIBC_TUNABLES", "glibc.malloc.arena_max=2"},
                                        {"DBUS_SESSION_BUS_ADDRESS", "disabled:"}},
                                       running_threads()))
          std::_Exit(2);
        // GTK spends the id on our first window.
        unsetenv("DESKTOP_STARTUP_ID");
        GAppLaunchContext* context = user_launch_context();
        gchar** env = g_app_launch_context_get_environment(context);
        std::string wrong;
        if (g_environ_getenv(env, "GLIBC_TUNABLES")) wrong += " GLIBC_TUNABLES is there;";
        if (g_strcmp0(g_environ_getenv(env, "DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1000/bus") != 0)
          wrong += " the session bus is not the user's;";
        if (g_strcmp0(g_environ_getenv(env, "TARNEL_TEST_USERS_OWN"), "theirs") != 0) wrong += " the user's own is lost;";
        if (g_environ_getenv(env, "DESKTOP_STARTUP_ID")) wrong += " our spent start-up id is back;";
        g_strfreev(env);
        g_object_unref(context);
        std::fprintf(stderr, "%s\n", wrong.c_str());
        std::_Exit(wrong.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tarnel::shell::gtk
