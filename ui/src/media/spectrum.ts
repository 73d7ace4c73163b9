// The live spectrum on the page: one `audio-spectrum` listener filling a
// page-wide store, the reference count that keeps the native analyser on
// only while some bars show a playing track, and the per-frame motion of
// the bars (rise fast, fall slowly, decay left to right after a pause).
import { invoke, listen } from "../bridge";

export const BAND_COUNT = 5;
export const FRESH_MS = 700;
export const IDLE_AFTER_MS = 1200;
export const RISE = 0.5;
export const FALL = 0.14;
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

// One frame of a bar towards its target.
export function stepLevel(level: number, target: number): number {
  return level + (target - level) * (target > level ? RISE : FALL);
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

  private targets(fresh: boolean, store: { levels: number[] }): number[] {
    return this.levels.map((_, k) => (fresh ? clamp01(store.levels[k] ?? 0) : 0));
  }

  // While playing outside the CSS animation with every bar already at its
  // target, nothing changes on screen until new levels arrive, these go
  // stale, or the grace before the CSS animation ends: that time, else null.
  stillUntil(now: number, store: { levels: number[]; stamp: number }): number | null {
    const fresh = store.stamp > 0 && now - store.stamp < FRESH_MS;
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
    const fresh = store.stamp > 0 && now - store.stamp < FRESH_MS;
    if (this.playing) {
      this.decay = null;
      if (!fresh && now - this.kickedAt > IDLE_AFTER_MS) {
        this.idle = true;
        return { kind: "idle" };
      }
      const until = this.stillUntil(now, store);
      this.idle = false;
      if (until !== null) return { kind: "still", until };
      const targets = this.targets(fresh, store);
      this.levels = this.levels.map((l, k) => stepLevel(l, targets[k]));
      // close enough to be drawn at the targets: settle there, so the next frame rests
      if (span > 0 && this.levels.every((l, k) => Math.abs(targets[k] - l) * span < STILL_PX)) this.levels = targets;
      return { kind: "live", levels: this.levels };
    }
    this.idle = false;
    this.decay ??= { from: [...this.levels], at: now };
    const elapsed = now - this.decay.at;
    this.levels = this.decay.from.map((l, k) => decayLevel(l, elapsed, k));
    if (elapsed >= DECAY_MS + DECAY_STAGGER_MS * (BAND_COUNT - 1)) {
      this.levels.fill(0);
      return { kind: "rest" };
    }
    return { kind: "live", levels: this.levels };
  }
}
