// The timers' look and text forms.

export const TIMER_ORANGE = "#FF9F0A";
export const TIMER_TRACK = "rgba(255,159,10,.28)";
export const TIMER_FONT = 'ui-rounded, "SF Pro Rounded", -apple-system, sans-serif';

/** What every timer view shows: the local countdown or the Clock mirror. */
export interface TimerState {
  active: boolean;
  running: boolean;
  /** Whole seconds as shown. */
  remaining: number;
  /** The length the ring is measured against; 0 means no ring. */
  total: number;
  toggle(): void;
  stop(): void;
}

const two = (n: number) => String(n).padStart(2, "0");

/** 1:05:09 from an hour on, else 4:07. */
export function formatTimerText(s: number): string {
  const t = Math.max(0, Math.floor(s));
  const h = Math.floor(t / 3600);
  const m = Math.floor((t % 3600) / 60);
  const sec = t % 60;
  return h > 0 ? `${h}:${two(m)}:${two(sec)}` : `${Math.floor(t / 60)}:${two(sec)}`;
}

/** The compact pill's text: minutes rounded up with "m" from 600 s on. */
export function formatCompactTimer(s: number): string {
  const t = Math.max(0, s);
  return t < 600 ? formatTimerText(t) : `${Math.ceil(t / 60)}m`;
}
