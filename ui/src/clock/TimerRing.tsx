import { useEffect, useRef } from "react";
import type { TimerState } from "./format";
import { TIMER_ORANGE, TIMER_TRACK } from "./format";

type RingClock = Pick<TimerState, "running" | "remaining" | "total">;

/**
 * Drives the ring's progress on animation frames: within the current second
 * it runs down smoothly and never lags more than a second; a jump of over
 * 2 s (a new timer) moves it at once; paused, it eases to the value and the
 * loop stops.
 */
export function useRingProgress(clock: RingClock, onProgress: (p: number) => void, enabled = true): void {
  const shown = useRef(clock.remaining);
  const latest = useRef(onProgress);
  latest.current = onProgress;
  useEffect(() => {
    if (!enabled) return;
    const { running, remaining, total } = clock;
    let frame = 0;
    let last = performance.now();
    const step = (t: number) => {
      const dt = Math.min(0.1, (t - last) / 1000);
      last = t;
      let d = shown.current;
      if (Math.abs(d - remaining) > 2) d = remaining;
      else if (running) d = Math.min(remaining, Math.max(remaining - 1 + 0.02, d - dt));
      else {
        d += (remaining - d) * 0.35;
        if (Math.abs(remaining - d) < 0.002) d = remaining;
      }
      d = Math.max(0, d);
      shown.current = d;
      latest.current(total > 0 ? Math.min(1, d / total) : 0);
      if (running || d !== remaining) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [clock.running, clock.remaining, clock.total, enabled]);
}

export function TimerRing({ clock, className }: { clock: RingClock; className?: string }) {
  const arc = useRef<SVGCircleElement>(null);
  const hand = useRef<SVGLineElement>(null);
  useRingProgress(clock, (p) => {
    if (arc.current) {
      arc.current.style.strokeDashoffset = String(1 - p);
      arc.current.style.visibility = p <= 0.001 ? "hidden" : "visible";
    }
    hand.current?.setAttribute("transform", `rotate(${p * 360} 12 12)`);
  });
  return (
    <svg viewBox="0 0 24 24" className={className} data-timer-ring style={{ display: "block", height: "100%", aspectRatio: "1" }}>
      <g transform="rotate(-90 12 12)">
        <circle cx="12" cy="12" r="9.5" fill="none" stroke={TIMER_TRACK} strokeWidth="2.7" />
        <circle
          ref={arc}
          cx="12"
          cy="12"
          r="9.5"
          fill="none"
          stroke={TIMER_ORANGE}
          strokeWidth="2.7"
          strokeLinecap="round"
          pathLength={1}
          strokeDasharray="1 1"
          style={{ strokeDashoffset: 1, visibility: "hidden" }}
        />
      </g>
      <line ref={hand} x1="12" y1="12" x2="12" y2="7" stroke={TIMER_ORANGE} strokeWidth="2.2" strokeLinecap="round" />
    </svg>
  );
}
