#pragma once
// The settings WebKit's processes start with, for a small page that stays
// open all day: how its layers are painted, how the C library's allocator
// keeps what they free, and how the page's script engine collects and
// compiles. What each changed, measured, is in docs/engine-notes.md.
namespace tarnel::shell::gtk {

// Sets each on the process environment, which the web processes inherit,
// unless the user set it already. Before the first web view.
void tune_engine_environment();

}  // namespace tarnel::shell::gtk
