#pragma once
// The pages' queries of windows, web views and the app ("plugin:window|…",
// "plugin:webview|…", "plugin:app|…"), answered with the shell's own calls.
// Whether a page may call one is the access check's business, made before.
#include <string>

#include "shell/command.h"

namespace tarnel::shell {

class App;

// Runs the operation and answers on `reply`; false when the command is none
// of these (nothing is answered then). `caller` is the calling window's
// label: the window a window or web-view operation acts on when the call
// names none.
bool run_window_operation(App& app, const std::string& caller, const std::string& command, const Payload& payload,
                          const Reply& reply);

}  // namespace tarnel::shell
