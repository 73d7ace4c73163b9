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

// The position a playing bar's fill is drawn at. Each change the open menu
// shows composites the whole menu over its glass, so where half a pixel of
// fill takes a second or more the fill moves at the whole second the elapsed
// time shows, in the same frame as the times; a faster bar moves on its own.
export function fillPosition(position: number, duration: number, widthPx: number): number {
  return duration > 0 && widthPx > 0 && (0.5 * duration) / widthPx >= 1 ? Math.floor(position) : position;
}

// How long a playing seek bar may wait before what it shows changes: the
// elapsed or remaining time turning over a second, or the fill moving half a
// pixel on a bar `widthPx` wide. Kept between one frame and one second.
const SEEK_PAINT_MIN_MS = 16;
export function nextSeekPaintMs(position: number, duration: number, widthPx: number): number {
  if (duration > 0 && position >= duration) return 1000;
  const frac = (v: number) => v - Math.floor(v);
  let secs = 1 - frac(position); // elapsed turns over
  if (duration > 0) {
    const left = duration - position;
    if (left > 0 && frac(left) > 0) secs = Math.min(secs, frac(left)); // remaining turns over
    if (widthPx > 0) secs = Math.min(secs, (0.5 * duration) / widthPx);
  }
  return clampNumber(Math.ceil(secs * 1000) + 1, SEEK_PAINT_MIN_MS, 1000);
}
