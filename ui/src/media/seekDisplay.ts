// What a seek bar shows for a position: the fill and the two times.
import { clampNumber, formatClock } from "./format";

export interface SeekDisplay {
  fill: number; // percent 0..100
  elapsed: string;
  remaining: string;
}

export function seekDisplay(position: number, duration: number, progress: number): SeekDisplay {
  const fill = duration > 0 ? (position / duration) * 100 : progress;
  return {
    fill: clampNumber(fill, 0, 100),
    elapsed: formatClock(position),
    remaining: duration > 0 ? `-${formatClock(duration - position)}` : "--:--",
  };
}

// The target of a ±10 s jump: quick presses add up on the previous target.
export const JUMP_CHAIN_MS = 800;
export interface JumpRecord {
  at: number;
  target: number;
}
export function jumpTarget(
  last: JumpRecord | null,
  position: number,
  delta: number,
  duration: number,
  now: number,
): number {
  const from = last && now - last.at < JUMP_CHAIN_MS ? last.target : position;
  return clampNumber(from + delta, 0, duration);
}
