// The frame's gestures as pure rules: the horizontal swipe that skips
// tracks, the squeeze-and-release after a collapse, the secondary bubble's
// geometry and the track shown while a session swap is pending. The hook in
// useInteractions.ts holds their state and timers.
import type { TarnelStyle } from "./geometry";

// --- swipe -----------------------------------------------------------------
export const SWIPE_START_PX = 8;
export const SWIPE_FACTOR = 0.4;
export const SWIPE_MAX_OFFSET = 26;
export const SWIPE_COMMIT_PX = 56;
export const SWIPE_SPRING_BACK = { type: "spring", stiffness: 520, damping: 22 } as const;

export interface SwipeRecord {
  pointerId: number;
  startX: number;
  startY: number;
  active: boolean;
}

// Targets a swipe never starts on: controls and anything marked data-no-swipe.
export const NO_SWIPE_SELECTOR = "button, input, [role='slider'], [data-no-swipe]";

export function swipeOffset(dx: number): number {
  return Math.min(SWIPE_MAX_OFFSET, Math.max(-SWIPE_MAX_OFFSET, dx * SWIPE_FACTOR));
}

export type SwipeMove =
  | { kind: "wait" } // not far enough yet
  | { kind: "forget" } // more vertical than horizontal: not a swipe
  | { kind: "activate"; offset: number } // just became a swipe
  | { kind: "follow"; offset: number };

export function swipeMove(rec: SwipeRecord, x: number, y: number): SwipeMove {
  const dx = x - rec.startX;
  const dy = y - rec.startY;
  if (rec.active) return { kind: "follow", offset: swipeOffset(dx) };
  if (Math.abs(dx) < SWIPE_START_PX) return { kind: "wait" };
  if (Math.abs(dy) > Math.abs(dx)) return { kind: "forget" };
  return { kind: "activate", offset: swipeOffset(dx) };
}

// 1: skip forward (a leftward swipe), -1: back, 0: none.
export function swipeEnd(rec: SwipeRecord, x: number, cancelled: boolean): { springBack: boolean; skip: 1 | -1 | 0 } {
  if (!rec.active) return { springBack: false, skip: 0 };
  const dx = x - rec.startX;
  if (cancelled || Math.abs(dx) < SWIPE_COMMIT_PX) return { springBack: true, skip: 0 };
  return { springBack: true, skip: dx < 0 ? 1 : -1 };
}

// --- squeeze after a collapse ----------------------------------------------
export type SqueezePhase = "none" | "squeeze" | "release";
export const K = 1.1;
export const RELEASE_AT_MS = Math.round(200 * K); // 220
export const SQUEEZE_END_MS = 605;
export const SQUEEZE_NARROW = 18;
export const SQUEEZE_LIFT = 3;
export const COLLAPSE_CONTENT_DELAY = 0.24 * K;

export function squeezePhaseAt(msSinceCollapse: number): SqueezePhase {
  if (msSinceCollapse < RELEASE_AT_MS) return "squeeze";
  if (msSinceCollapse < SQUEEZE_END_MS) return "release";
  return "none";
}

// How the compact shape is pulled in while squeezing (nothing for the mini shape).
export function squeezeShape(phase: SqueezePhase, mini: boolean, style: TarnelStyle): { narrow: number; lift: number; y: number } {
  if (phase !== "squeeze" || mini) return { narrow: 0, lift: 0, y: 0 };
  return { narrow: SQUEEZE_NARROW, lift: SQUEEZE_LIFT, y: style === "pill" ? -SQUEEZE_LIFT : 0 };
}

const S = (x: number) => x / (K * K);
const spring = (stiffness: number, damping: number, mass: number) => ({ type: "spring" as const, stiffness, damping, mass });
export const SQUEEZE_TRANSITION = {
  ...spring(S(240), 2 * Math.sqrt(S(240)), 1),
  width: spring(S(600), 1.5 * Math.sqrt(S(600)), 1),
  height: spring(S(700), 1.9 * Math.sqrt(S(700)), 1),
  y: spring(S(700), 1.9 * Math.sqrt(S(700)), 1),
};
export function releaseTransition(mini: boolean) {
  const vertical = mini ? spring(S(260), 2 * Math.sqrt(S(260)), 1) : spring(S(230), 17 / K, 0.9);
  return { ...spring(S(260), 2 * Math.sqrt(S(260)), 1), width: spring(S(260), 2 * Math.sqrt(S(260)), 1), height: vertical, y: vertical };
}
export const WIGGLE_SPRING = spring(380, 26, 0.8);

// --- the secondary bubble ----------------------------------------------------
export const BUBBLE_GAP = 10;
export const BUBBLE_LINGER_MS = 800;

export function bubbleTuckedX(compactWidth: number, size: number): number {
  return compactWidth / 2 - size * 0.55;
}

export function bubbleShownX(compactWidth: number, size: number): number {
  return compactWidth / 2 + BUBBLE_GAP + size / 2;
}

export function bubbleTop(top: number, notPill: boolean): number {
  return notPill ? top + 6 : top;
}

export function bubbleRect(innerWidth: number, compactWidth: number, size: number, top: number): [number, number, number, number] {
  const x = Math.round(innerWidth / 2 + bubbleShownX(compactWidth, size) - size / 2) - 4;
  return [x, top - 4, size + 8, size + 8];
}

// --- a pending session swap --------------------------------------------------
export const PENDING_SWAP_MS = 1500;

export interface SwapTrack {
  title: string;
  artist: string;
  albumArt: string;
  isPlaying: boolean;
}

export interface PendingSwap<T extends SwapTrack> {
  to: SwapTrack;
  from: T;
  at: number;
}

// Over once the track shows the second session's title, or 1.5 s after the
// later of the swap and the track's last change of title.
export function swapDone<T extends SwapTrack>(p: PendingSwap<T>, track: SwapTrack, titleChangedAt: number, now: number): boolean {
  if (track.title === p.to.title) return true;
  return now - Math.max(p.at, titleChangedAt) >= PENDING_SWAP_MS;
}
