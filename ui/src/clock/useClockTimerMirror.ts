import { useCallback, useEffect, useMemo, useReducer, useRef } from "react";
import { invoke, listen, type UnlistenFn } from "../bridge";
import { useChangedState } from "../shared";
import type { TimerState } from "./format";
import {
  FINISHED_LINGER_MS,
  INACTIVE,
  hiddenGraceEnd,
  RERENDER_MS,
  initialMemory,
  reduceEvent,
  reduceStop,
  reduceStopAnswered,
  reduceStopFailed,
  reduceToggle,
  resetMirror,
  shownRemaining,
  type MirrorMemory,
  type MirrorRecord,
} from "./mirror";

export const CLOCK_TIMER_EVENT = "clock-timer-update";

/**
 * The Clock app timer the user most likely cares about, counted down between
 * events, with pause, resume and stop acting on the app. The decisions are
 * the reducer's (mirror.ts); this hook keeps its memory, the clock and the
 * command calls.
 */
export function useClockTimerMirror(): TimerState {
  const memory = useRef<MirrorMemory>(initialMemory());
  const [mirror, setMirror] = useChangedState<MirrorRecord>(INACTIVE);
  const [, rerender] = useReducer((n: number) => n + 1, 0);
  // The last event, read again when a paused timer's hidden grace ends: no
  // event may come by then.
  const lastEvent = useRef<unknown>(null);
  const grace = useRef<{ end: number; timer: ReturnType<typeof setTimeout> } | null>(null);

  const commit = useCallback((next: MirrorMemory) => {
    memory.current = next;
    setMirror(next.mirror);
    const end = hiddenGraceEnd(next);
    if (grace.current?.end === end) return;
    if (grace.current) clearTimeout(grace.current.timer);
    grace.current = null;
    if (end === null) return;
    const timer = setTimeout(() => {
      grace.current = null;
      commit(reduceEvent(memory.current, lastEvent.current, Date.now()));
    }, Math.max(0, end - Date.now()) + 1);
    grace.current = { end, timer };
  }, [setMirror]);

  useEffect(() => () => {
    if (grace.current) clearTimeout(grace.current.timer);
  }, []);

  useEffect(() => {
    let gone = false;
    let unlisten: UnlistenFn | null = null;
    listen(CLOCK_TIMER_EVENT, (e) => {
      lastEvent.current = e.payload;
      commit(reduceEvent(memory.current, e.payload, Date.now()));
    }).then(
      (fn) => {
        if (gone) fn();
        else unlisten = fn;
      },
      (err) => console.error("clock-timer listener failed:", err),
    );
    return () => {
      gone = true;
      unlisten?.();
    };
  }, [commit]);

  useEffect(() => {
    if (!mirror.running) return;
    const id = setInterval(rerender, RERENDER_MS);
    return () => clearInterval(id);
  }, [mirror.running]);

  const shown = shownRemaining(mirror, Date.now());
  const finished = mirror.active && shown <= 0;
  useEffect(() => {
    if (!finished) return;
    const id = setTimeout(() => commit(resetMirror(memory.current)), FINISHED_LINGER_MS);
    return () => clearTimeout(id);
  }, [finished, mirror, commit]);

  const toggle = useCallback(() => {
    const { memory: next, call } = reduceToggle(memory.current, Date.now());
    commit(next);
    if (call) invoke("clock_timer_toggle", { ...call }).catch((err) => console.warn("Clock:", err));
  }, [commit]);

  const stop = useCallback(() => {
    const { memory: next, call } = reduceStop(memory.current, Date.now());
    commit(next);
    if (!call) return;
    invoke("clock_timer_toggle", { ...call }).then(
      () => commit(reduceStopAnswered(memory.current)),
      (err) => {
        // The Clock timer still runs: show it again rather than hide it.
        console.warn("Clock:", err);
        commit(reduceStopFailed(memory.current, Date.now()));
      },
    );
  }, [commit]);

  return useMemo(
    () => ({ active: mirror.active, running: mirror.running, remaining: shown, total: mirror.total, toggle, stop }),
    [mirror.active, mirror.running, shown, mirror.total, toggle, stop],
  );
}
