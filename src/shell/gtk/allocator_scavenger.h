#pragma once
// WebKit's allocator (libpas, inside the engine's JavaScriptCore library)
// gives the memory that a process freed back to the system from a thread of
// its own, which wakes every 100 ms for as long as any freed page is left.
// The page's own polls (each second or two) free a little each time, so at
// rest that thread never slept: ten wake-ups a second in the web process
// and as many in ours. Measured at rest, a period of a second leaves the
// resident memory where it was and wakes it once a second at most; a page
// is still given back within about a second and a third (the allocator also
// waits until a freed page has gone unused for 300 ms).
//
// The period is the allocator's exported setting, found by name at run
// time: a build of the engine without it keeps its own period. Set it once,
// at start, from any thread; the scavenger reads it before each sleep.
namespace tarnel::shell::gtk {

inline constexpr double kAllocatorScavengerPeriodMs = 1000;

// Lengthens the scavenger's period to `period_ms` (never shortens it);
// false when this engine has no such setting.
bool slow_allocator_scavenger(double period_ms = kAllocatorScavengerPeriodMs);

}  // namespace tarnel::shell::gtk
