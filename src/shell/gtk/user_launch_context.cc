#include "shell/gtk/user_launch_context.h"

#include <gio/gio.h>

#include <map>
#include <string>

#include "common/process_environment.h"

namespace tarnel::shell::gtk {

GAppLaunchContext* user_launch_context() {
  GAppLaunchContext* context = g_app_launch_context_new();
  std::map<std::string, std::string> user;
  for (const auto& entry : user_environment()) {
    size_t eq = entry.find('=');
    if (eq != std::string::npos) user.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  }
  // The context starts from the environment as it is now: what we added
  // goes, and what we changed gets the user's value back.
  gchar** now = g_get_environ();
  for (gchar** e = now; *e; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    if (!user.contains(name)) g_app_launch_context_unsetenv(context, name.c_str());
  }
  g_strfreev(now);
  for (const auto& [name, value] : user) g_app_launch_context_setenv(context, name.c_str(), value.c_str());
  return context;
}

}  // namespace tarnel::shell::gtk
