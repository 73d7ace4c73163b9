// The Clock timer mirror and the tarnel's own countdown: what the frame
// shows and the dial the quick menu hosts.
export { TIMER_FONT, TIMER_ORANGE, formatCompactTimer, formatTimerText, type TimerState } from "./format";
export { useClockTimerMirror, CLOCK_TIMER_EVENT } from "./useClockTimerMirror";
export { localTimer, useLocalTimer } from "./localTimer";
export { CompactTimer, ExpandedTimer, MiniTimer, TimerButton } from "./TimerViews";
export { TimerRing, useRingProgress } from "./TimerRing";
export { FlipTime } from "./FlipTime";
export { TimerDial } from "./TimerDial";
