// The Clock mirror as a pure reducer: the `clock-timer-update` events carry
// only lists of remaining seconds (and, when the app's buttons can be read,
// running flags), so the mirror decides from one event to the next which
// value is "its" timer, whether it runs, confirms a newly started timer
// before showing it, and drops it when it is gone. Every function takes the
// memory and the time and returns new memory; the hook only stores it.

export interface MirrorRecord {
  active: boolean;
  running: boolean;
  /** Seconds, at `at`; may be fractional. */
  remaining: number;
  total: number;
  at: number;
}

export interface Candidate {
  value: number;
  at: number;
  count: number;
}

export interface MirrorMemory {
  mirror: MirrorRecord;
  previousTimers: number[] | null;
  lastValue: number | null;
  lastValueChange: number;
  lastMatch: number;
  lastVisibleEvent: number;
  hiddenSince: number | null;
  runningReported: boolean;
  pausedByUser: boolean;
  ignoreUntil: number;
  stopped: boolean;
  stoppedSeen: number;
  candidate: Candidate | null;
  /** The mirror as it was when stop was pressed, until its pause is answered. */
  beforeStop: MirrorRecord | null;
}

export interface ClockTimerEvent {
  state: string;
  timers: number[];
  running?: boolean[];
}

/** The command a toggle or stop sends to the Clock app. */
export interface ToggleCall {
  remaining: number;
  wantRunning: boolean;
}

export const MAX_DROP_S = 15;
export const RUNNING_BELOW_S = 3;
export const PAUSED_ABOVE_S = 2;
export const STILL_MS = 1300;
export const HIDE_STILL_MS = 900;
export const LOST_MS = 2500;
export const PAUSED_HIDDEN_GRACE_MS = 60_000;
export const STOP_LATCH_MS = 1500;
export const FINISHED_LINGER_MS = 1500;
export const CONFIRM_EVENTS = 3;
export const CONFIRM_MS = 600;
export const CANDIDATE_SLACK_S = 4;
export const IGNORE_AFTER_TOGGLE_MS = 1200;
export const RERENDER_MS = 250;

export const INACTIVE: MirrorRecord = { active: false, running: false, remaining: 0, total: 0, at: 0 };

export function initialMemory(): MirrorMemory {
  return {
    mirror: INACTIVE,
    previousTimers: null,
    lastValue: null,
    lastValueChange: 0,
    lastMatch: 0,
    lastVisibleEvent: 0,
    hiddenSince: null,
    runningReported: false,
    pausedByUser: false,
    ignoreUntil: 0,
    stopped: false,
    stoppedSeen: 0,
    candidate: null,
    beforeStop: null,
  };
}

/** The value the views show: counted down locally while running. */
export function shownRemaining(x: MirrorRecord, now: number): number {
  return x.running ? Math.max(0, Math.ceil(x.remaining - (now - x.at) / 1000)) : x.remaining;
}

function decreasedFrom(a: number, b: number): boolean {
  return a > b && a - b <= MAX_DROP_S;
}

export function decreased(prev: number[], cur: number[]): number[] {
  if (prev.length === cur.length) return cur.filter((v, i) => decreasedFrom(prev[i], v));
  return cur.filter((v) => prev.some((a) => decreasedFrom(a, v)));
}

export function closest(list: number[], target: number): number | null {
  let best: number | null = null;
  for (const v of list) if (best === null || Math.abs(v - target) < Math.abs(best - target)) best = v;
  return best;
}

/**
 * When a timer the user paused stops being kept while the Clock app stays
 * hidden (null when no such grace runs). A hidden app's unchanged readings
 * are not sent again, so the hook acts on this time itself.
 */
export function hiddenGraceEnd(m: MirrorMemory): number | null {
  const x = m.mirror;
  if (!x.active || x.running || !m.pausedByUser || m.hiddenSince === null) return null;
  return m.hiddenSince + PAUSED_HIDDEN_GRACE_MS;
}

export function resetMirror(m: MirrorMemory): MirrorMemory {
  return { ...m, lastValue: null, candidate: null, pausedByUser: false, mirror: INACTIVE };
}

function isEvent(e: unknown): e is ClockTimerEvent {
  if (typeof e !== "object" || e === null) return false;
  const o = e as Record<string, unknown>;
  return typeof o.state === "string" && Array.isArray(o.timers) && o.timers.every((t) => Number.isFinite(t));
}

export function reduceEvent(m0: MirrorMemory, event: unknown, now: number): MirrorMemory {
  if (!isEvent(event)) return m0;
  const { state, timers } = event;
  const running = Array.isArray(event.running) ? event.running : null;
  const hasRunning = running !== null && running.length === timers.length;
  let m: MirrorMemory = { ...m0, runningReported: m0.runningReported || running !== null };
  const x = m.mirror;

  if (state !== "visible") {
    const firstHidden = m.hiddenSince === null;
    m = { ...m, previousTimers: null, candidate: null, hiddenSince: m.hiddenSince ?? now };
    if (!x.active) return m;
    if (x.running) {
      const stoodStill =
        firstHidden &&
        !m.runningReported &&
        now >= m.ignoreUntil &&
        m.lastValue !== null &&
        m.lastVisibleEvent - m.lastValueChange >= HIDE_STILL_MS;
      return stoodStill ? resetMirror(m) : m;
    }
    const keep = m.pausedByUser && now - (m.hiddenSince as number) <= PAUSED_HIDDEN_GRACE_MS;
    return keep ? m : resetMirror(m);
  }

  const prev = m.previousTimers;
  m = { ...m, hiddenSince: null, lastVisibleEvent: now, previousTimers: timers };
  const runningTimers = hasRunning ? timers.filter((_, i) => running![i] === true) : prev ? decreased(prev, timers) : [];

  if (m.stopped) {
    if (runningTimers.length > 0) return { ...m, stoppedSeen: now };
    if ((hasRunning || prev) && now - m.stoppedSeen > STOP_LATCH_MS) return { ...m, stopped: false };
    return m;
  }
  if (now < m.ignoreUntil) return m;

  const expected = x.running ? x.remaining - (now - x.at) / 1000 : x.remaining;
  const fits = (v: number) =>
    x.running
      ? expected - RUNNING_BELOW_S <= v && v <= expected + MAX_DROP_S
      : x.remaining - MAX_DROP_S <= v && v <= x.remaining + PAUSED_ABOVE_S;

  if (runningTimers.length > 0) {
    let pick = runningTimers[0];
    let matched = false;
    if (x.active) {
      const c = closest(runningTimers.filter(fits), expected);
      if (c !== null) {
        pick = c;
        matched = true;
      }
    }
    if (!matched) {
      const c = m.candidate;
      const predicted = c ? c.value - (now - c.at) / 1000 : 0;
      if (!c || Math.abs(pick - predicted) > CANDIDATE_SLACK_S)
        return { ...m, candidate: { value: pick, at: now, count: 1 } };
      const grown = { ...c, count: c.count + 1 };
      if (grown.count < CONFIRM_EVENTS || now - c.at < CONFIRM_MS) return { ...m, candidate: grown };
    }
    m = { ...m, candidate: null, lastMatch: now, pausedByUser: false };
    if (matched && x.running && pick === m.lastValue) return m;
    if (pick !== m.lastValue) m = { ...m, lastValueChange: now };
    return {
      ...m,
      lastValue: pick,
      mirror: { active: true, running: true, remaining: pick, total: matched ? Math.max(x.total, pick) : pick, at: now },
    };
  }

  m = { ...m, candidate: null };
  if (!x.active) return m;

  if (!prev && !hasRunning) {
    m = { ...m, lastMatch: now };
    const v = closest(
      timers.filter((t) => Math.abs(t - expected) <= MAX_DROP_S),
      expected,
    );
    if (v === null) return m;
    return {
      ...m,
      lastValue: v,
      lastValueChange: now,
      mirror: { ...x, remaining: v, total: Math.max(x.total, v), at: now },
    };
  }

  const match = closest(timers.filter(fits), expected);
  if (match === null) return now - m.lastMatch >= LOST_MS ? resetMirror(m) : m;
  m = { ...m, lastMatch: now };
  if (hasRunning) {
    m = { ...m, pausedByUser: false };
    if (match !== m.lastValue) m = { ...m, lastValue: match, lastValueChange: now };
    if (x.running || x.remaining !== match) m = { ...m, mirror: { ...x, running: false, remaining: match, at: now } };
    return m;
  }
  // A higher value than the one last matched is a different or restarted timer.
  if (x.running && m.lastValue !== null && m.lastValue < match) return resetMirror(m);
  if (match !== m.lastValue) m = { ...m, lastValue: match, lastValueChange: now };
  if (!x.running) return { ...m, pausedByUser: false };
  if (now - m.lastValueChange >= STILL_MS) m = { ...m, mirror: { ...x, running: false, remaining: match, at: now } };
  return m;
}

/** Pause or resume at once; the call tells the Clock app. */
export function reduceToggle(m: MirrorMemory, now: number): { memory: MirrorMemory; call: ToggleCall | null } {
  const x = m.mirror;
  if (!x.active) return { memory: m, call: null };
  const r = shownRemaining(x, now);
  return {
    memory: {
      ...m,
      ignoreUntil: now + IGNORE_AFTER_TOGGLE_MS,
      lastValueChange: now,
      lastValue: r,
      pausedByUser: x.running,
      mirror: { ...x, running: !x.running, remaining: r, at: now },
    },
    call: { remaining: r, wantRunning: !x.running },
  };
}

/** Hides the mirror; a running Clock timer is paused in the app. */
export function reduceStop(m: MirrorMemory, now: number): { memory: MirrorMemory; call: ToggleCall | null } {
  const x = m.mirror;
  if (!x.active) return { memory: m, call: null };
  const call = x.running ? { remaining: shownRemaining(x, now), wantRunning: false } : null;
  return {
    memory: { ...resetMirror(m), stopped: true, stoppedSeen: now, beforeStop: call ? x : null },
    call,
  };
}

/** The stop's pause was answered: success forgets the hidden record. */
export function reduceStopAnswered(m: MirrorMemory): MirrorMemory {
  return m.beforeStop ? { ...m, beforeStop: null } : m;
}

/**
 * The stop's pause failed, so the Clock timer still runs: the latch that
 * would keep it hidden is cleared and the mirror comes back as it was, unless
 * another timer has been taken up meanwhile.
 */
export function reduceStopFailed(m: MirrorMemory, now: number): MirrorMemory {
  const back = m.beforeStop;
  const m1 = { ...m, stopped: false, beforeStop: null };
  if (!back || m.mirror.active) return m1;
  return { ...m1, mirror: back, lastMatch: now };
}
