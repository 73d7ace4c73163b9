// The Clock timer mirror and the tarnel's own countdown at rest: their state.
// The timer views and the dial the quick menu hosts are ./views, which the
// frame fetches after its first frame.
export { TIMER_FONT, TIMER_ORANGE, formatCompactTimer, formatTimerText, type TimerState } from "./format";
export { useClockTimerMirror, CLOCK_TIMER_EVENT } from "./useClockTimerMirror";
export { localTimer, useLocalTimer } from "./localTimer";
