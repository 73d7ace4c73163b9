// The timer views of the frame and the bubble, and the dial the quick menu
// hosts: the frame fetches this module after its first frame, so that its
// first frame waits for none of it. Importing it runs nothing.
export { CompactTimer, ExpandedTimer, MiniTimer, TimerButton } from "./TimerViews";
export { TimerRing, useRingProgress } from "./TimerRing";
export { FlipTime } from "./FlipTime";
export { TimerDial } from "./TimerDial";
