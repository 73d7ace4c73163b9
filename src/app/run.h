#pragma once
// The process's run function and the pieces of it that tests reach.
#include <string>

namespace tarnel {

// The web view's extra switches, as the web-view argument variable holds them.
inline constexpr const char* kWebviewArgsVariable = "WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS";
inline constexpr const char* kAutoplayFlag = "--autoplay-policy=no-user-gesture-required";

// The variable's new value from its current one (null: unset): the autoplay
// flag unless some autoplay policy is named already. A value that is not
// valid UTF-8 counts as unset.
std::string webview_args_value(const char* current);

// Starts the application and runs it until it exits; never returns.
[[noreturn]] void run_app();

}  // namespace tarnel
