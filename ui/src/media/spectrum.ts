// The live spectrum on the page: one `audio-spectrum` listener filling a
// page-wide store, the reference count that keeps the native analyser on
// only while some bars show a playing track, and the motion of the bars
// (rise fast, fall slowly, decay left to right after a pause), stepped by
// elapsed time so it looks the same whatever the display's refresh rate.
import { invoke, listen } from "../bridge";

export const BAND_COUNT = 5;
export const FRESH_MS = 700;
// Whether the analyser's last levels are recent enough to follow.
export const levelsFresh = (store: { stamp: number }, now: number) => store.stamp > 0 && now - store.stamp < FRESH_MS;
export const IDLE_AFTER_MS = 1200;
// Share of the gap a bar closes in one 60 Hz frame (FRAME_MS) when rising or falling.
export const RISE = 0.5;
export const FALL = 0.14;
export const FRAME_MS = 1000 / 60;
// The bars draw at the analyser's rate (30 levels a second), never faster.
export const STEP_MS = 1000 / 30;
export const DECAY_MS = 850;
export const DECAY_STAGGER_MS = 55;

// Written only by the listener below; read by every bar's frame loop.
export const SPECTRUM_LEVELS = { levels: new Array<number>(BAND_COUNT).fill(0), stamp: 0 };
const arrivals = new Set<() => void>();
let holders = 0;
let listening = false;

function startListening(): void {
  if (listening) return;
  listening = true;
  listen<unknown>("audio-spectrum", (e) => {
    if (!Array.isArray(e.payload)) return;
    SPECTRUM_LEVELS.levels = e.payload.map((v) => (typeof v === "number" ? v : 0));
    SPECTRUM_LEVELS.stamp = performance.now();
    for (const a of arrivals) a();
  }).catch((err) => {
    listening = false;
    console.debug("audio-spectrum listener failed:", err);
  });
}

export function acquireSpectrum(): void {
  startListening();
  holders += 1;
  if (holders === 1) invoke("spectrum_set_active", { active: true }).catch(() => {});
}

export function releaseSpectrum(): void {
  const before = holders;
  holders = Math.max(0, holders - 1);
  if (before > 0 && holders === 0) invoke("spectrum_set_active", { active: false }).catch(() => {});
}

// Calls `fn` on every arrival of levels; returns the unsubscribe.
export function onSpectrumLevels(fn: () => void): () => void {
  arrivals.add(fn);
  return () => arrivals.delete(fn);
}

export const clamp01 = (v: number) => (Number.isFinite(v) ? Math.min(1, Math.max(0, v)) : 0);

// A bar's level `dtMs` later, moving towards its target: the share closed
// per 60 Hz frame, compounded over the elapsed time.
export function stepLevel(level: number, target: number, dtMs = FRAME_MS): number {
  if (dtMs <= 0) return level;
  const share = target > level ? RISE : FALL;
  const f = dtMs === FRAME_MS ? share : 1 - (1 - share) ** (dtMs / FRAME_MS);
  return level + (target - level) * f;
}

// A bar's level during the decay after a pause: a cubic ease-out to 0, bar k 55 ms after bar k-1.
export function decayLevel(remembered: number, elapsedMs: number, k: number): number {
  const r = Math.min(1, Math.max(0, (elapsedMs - DECAY_STAGGER_MS * k) / DECAY_MS));
  return remembered * (1 - (1 - (1 - r) ** 3));
}

export function barHeight(bottom: number, top: number, level: number): number {
  return Math.round((bottom + (top - bottom) * level) * 100) / 100;
}

export type BarFrame =
  | { kind: "live"; levels: number[] } // heights from these levels
  | { kind: "still"; until: number } // nothing moves on screen: sleep until `until` or fresh levels
  | { kind: "idle" } // the CSS animation runs
  | { kind: "rest" }; // every bar at the bottom, the loop stops

// A level this close to its target is drawn at the target's height: heights
// have two decimals, so a bar taller than this many pixels moves no more.
const STILL_PX = 0.005;

// The motion of one set of bars, frame by frame; no DOM, so tests drive it.
export class BarMotion {
  levels = new Array<number>(BAND_COUNT).fill(0);
  playing = false;
  idle = false;
  private kickedAt = 0;
  private decay: { from: number[]; at: number } | null = null;
  // The last live step: its time and the targets it moved towards; null
  // while the bars rest, so the first step after a rest is one 60 Hz frame.
  private stepped: { at: number; targets: number[] } | null = null;

  private targets(fresh: boolean, store: { levels: number[] }): number[] {
    return this.levels.map((_, k) => (fresh ? clamp01(store.levels[k] ?? 0) : 0));
  }

  // While playing outside the CSS animation with every bar already at its
  // target, nothing changes on screen until new levels arrive, these go
  // stale, or the grace before the CSS animation ends: that time, else null.
  stillUntil(now: number, store: { levels: number[]; stamp: number }): number | null {
    const fresh = levelsFresh(store, now);
    if (!this.playing || this.idle || (!fresh && now - this.kickedAt > IDLE_AFTER_MS)) return null;
    const targets = this.targets(fresh, store);
    if (!this.levels.every((l, k) => l === targets[k])) return null;
    return fresh ? store.stamp + FRESH_MS : this.kickedAt + IDLE_AFTER_MS + 1;
  }

  kick(now: number, playing: boolean): void {
    this.playing = playing;
    this.kickedAt = now;
  }

  // `span`: the bars' travel in pixels (top - bottom), which decides when a
  // level that still creeps towards its target no longer shows.
  frame(now: number, store: { levels: number[]; stamp: number }, span = 0): BarFrame {
    const fresh = levelsFresh(store, now);
    if (this.playing) {
      this.decay = null;
      if (!fresh && now - this.kickedAt > IDLE_AFTER_MS) {
        this.idle = true;
        this.stepped = null;
        return { kind: "idle" };
      }
      const until = this.stillUntil(now, store);
      this.idle = false;
      if (until !== null) {
        this.stepped = { at: now, targets: [...this.levels] };
        return { kind: "still", until };
      }
      const targets = this.targets(fresh, store);
      // when these targets took over: the levels' arrival, or the moment they went stale
      const since = store.stamp > 0 ? store.stamp + (fresh ? 0 : FRESH_MS) : now;
      this.levels = this.step(now, targets, since);
      // close enough to be drawn at the targets: settle there, so the next frame rests
      if (span > 0 && this.levels.every((l, k) => Math.abs(targets[k] - l) * span < STILL_PX)) this.levels = targets;
      return { kind: "live", levels: this.levels };
    }
    this.idle = false;
    this.stepped = null;
    this.decay ??= { from: [...this.levels], at: now };
    const elapsed = now - this.decay.at;
    this.levels = this.decay.from.map((l, k) => decayLevel(l, elapsed, k));
    if (elapsed >= DECAY_MS + DECAY_STAGGER_MS * (BAND_COUNT - 1)) {
      this.levels.fill(0);
      return { kind: "rest" };
    }
    return { kind: "live", levels: this.levels };
  }

  // The levels at `now` from the last step: towards the earlier targets until
  // the new ones took over, then towards the new ones. New targets take over
  // on the 60 Hz frame, counted from the last step, at or before the moment
  // they came (`since`): as a per-frame step on a 60 Hz display would show them.
  private step(now: number, targets: number[], since: number): number[] {
    const last = this.stepped;
    this.stepped = { at: now, targets };
    if (!last) return this.levels.map((l, k) => stepLevel(l, targets[k]));
    const dt = now - last.at;
    const old = since > last.at ? Math.min(dt, Math.floor((since - last.at) / FRAME_MS) * FRAME_MS) : 0;
    return this.levels.map((l, k) => stepLevel(stepLevel(l, last.targets[k], old), targets[k], dt - old));
  }
}
