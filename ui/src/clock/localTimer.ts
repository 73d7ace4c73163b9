import { useSyncExternalStore } from "react";
import type { TimerState } from "./format";
import { playSound } from "../shared";

export const LOCAL_TICK_MS = 200;

export interface LocalTimerDeps {
  now(): number;
  every(ms: number, fn: () => void): () => void;
  finished(): void;
}

export interface LocalTimer {
  start(seconds: number): void;
  toggle(): void;
  stop(): void;
  current(): number;
  snapshot(): TimerState | null;
  subscribe(listener: () => void): () => void;
}

/**
 * The tarnel's own countdown, one per page. Subscribers hear of a change only
 * when the shown second, the running flag or the total changed, so a view
 * re-renders at most once a second.
 */
export function createLocalTimer(deps: LocalTimerDeps): LocalTimer {
  let total = 0;
  let remaining = 0;
  let endsAt = 0;
  let running = false;
  let active = false;
  let snap: TimerState | null = null;
  let stopTick: (() => void) | null = null;
  const listeners = new Set<() => void>();

  const current = () => (running ? Math.max(0, Math.ceil((endsAt - deps.now()) / 1000)) : Math.ceil(remaining));

  const publish = () => {
    let next = snap;
    if (!active) next = null;
    else {
      const r = current();
      if (!snap || snap.remaining !== r || snap.running !== running || snap.total !== total)
        next = { active: true, remaining: r, total, running, toggle: timer.toggle, stop: timer.stop };
    }
    if (next === snap) return;
    snap = next;
    for (const l of [...listeners]) l();
  };

  const tickStop = () => {
    stopTick?.();
    stopTick = null;
  };
  const tickStart = () => {
    tickStop();
    stopTick = deps.every(LOCAL_TICK_MS, () => {
      if (current() <= 0) {
        deps.finished();
        timer.stop();
      } else publish();
    });
  };

  const timer: LocalTimer = {
    start(seconds) {
      if (!(seconds > 0)) return;
      total = remaining = seconds;
      endsAt = deps.now() + seconds * 1000;
      running = active = true;
      tickStart();
      publish();
    },
    toggle() {
      if (!active) return;
      if (running) {
        remaining = Math.max(0, (endsAt - deps.now()) / 1000);
        running = false;
        tickStop();
      } else {
        endsAt = deps.now() + remaining * 1000;
        running = true;
        tickStart();
      }
      publish();
    },
    stop() {
      running = active = false;
      tickStop();
      publish();
    },
    current,
    snapshot: () => snap,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
  return timer;
}

export const localTimer = createLocalTimer({
  now: () => Date.now(),
  every(ms, fn) {
    const id = setInterval(fn, ms);
    return () => clearInterval(id);
  },
  finished: () => playSound("drop"),
});

/** The page's countdown, or null while none runs. */
export function useLocalTimer(): TimerState | null {
  return useSyncExternalStore(localTimer.subscribe, localTimer.snapshot, localTimer.snapshot);
}
