import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell } from "../bridge/fakeShell";
import {
  BarMotion,
  type BarFrame,
  FRAME_MS,
  acquireSpectrum,
  barHeight,
  decayLevel,
  releaseSpectrum,
  stepLevel,
} from "./spectrum";

// Levels arriving 30 times a second from `from` on, a new set each time.
const ARRIVALS = [
  [1, 0.2, 0.7, 0, 0.4],
  [0.1, 0.9, 0.3, 0.6, 0],
  [0, 0, 1, 1, 0.2],
  [0.5, 0.5, 0, 0.3, 1],
  [0, 0, 0, 0, 0],
];
function arrivalsAt(t: number, from: number): { levels: number[]; stamp: number } {
  const n = Math.floor((t - from) / (1000 / 30));
  if (n < 0) return { levels: [0, 0, 0, 0, 0], stamp: 0 };
  return { levels: ARRIVALS[n % ARRIVALS.length], stamp: from + (n * 1000) / 30 };
}
// The bars' levels at the given frame times, arrivals as above.
function run(frames: number[], from: number): Map<number, number[]> {
  const m = new BarMotion();
  m.kick(0, true);
  const out = new Map<number, number[]>();
  for (const t of frames) {
    const f = m.frame(t, arrivalsAt(t, from));
    out.set(Math.round(t * 1000), f.kind === "live" ? [...f.levels] : [...m.levels]);
  }
  return out;
}
const framesAt = (hz: number, until: number, phase = 0) =>
  Array.from({ length: Math.floor(((until - phase) * hz) / 1000) + 1 }, (_, i) => phase + (i * 1000) / hz);

describe("bar motion", () => {
  it("closes half the gap rising and 0.14 of it falling per 60 Hz frame, compounded over time", () => {
    expect(stepLevel(0, 1)).toBe(0.5);
    expect(stepLevel(1, 0)).toBeCloseTo(0.86, 9);
    // one 30 Hz step is two 60 Hz frames; no time, no move
    expect(stepLevel(0, 1, 2 * FRAME_MS)).toBeCloseTo(0.75, 9);
    expect(stepLevel(1, 0, 2 * FRAME_MS)).toBeCloseTo(0.86 * 0.86, 9);
    expect(stepLevel(0.3, 1, 0)).toBe(0.3);
    expect(barHeight(3, 19, 0.333)).toBe(8.33);
  });

  it("moves as the per-frame rule at 60 Hz and looks the same at 30 and 144 Hz", () => {
    const from = 5;
    const at60 = framesAt(60, 1000, 1);
    // the rule as it was, one step per 60 Hz frame
    const perFrame = new Map<number, number[]>();
    let levels = [0, 0, 0, 0, 0];
    for (const t of at60) {
      const { levels: target } = arrivalsAt(t, from);
      levels = levels.map((l, k) => l + (target[k] - l) * (target[k] > l ? 0.5 : 0.14));
      perFrame.set(Math.round(t * 1000), levels);
    }
    const timed = run(at60, from);
    for (const [t, want] of perFrame) want.forEach((v, k) => expect(timed.get(t)![k]).toBeCloseTo(v, 9));
    // 30 Hz frames (before and after each arrival) show what the 60 Hz ones show at the same times
    for (const phase of [1, 1 + FRAME_MS]) {
      for (const [t, got] of run(framesAt(30, 1000, phase), from)) got.forEach((v, k) => expect(v).toBeCloseTo(perFrame.get(t)![k], 9));
    }
    // 144 Hz frames, where they meet the 60 Hz ones: new levels show less than a 60 Hz frame later,
    // a few hundredths of the bars' travel apart
    let compared = 0;
    let worst = 0;
    for (const [t, got] of run(framesAt(144, 1000, 1), from)) {
      const want = perFrame.get(t);
      if (!want) continue;
      compared++;
      got.forEach((v, k) => (worst = Math.max(worst, Math.abs(v - want[k]))));
    }
    expect(worst).toBeLessThan(0.05);
    expect(compared).toBeGreaterThan(10);
  });

  it("follows fresh levels, falls to 0 when they stop, and hands over to the CSS animation 1.2 s after the kick", () => {
    const m = new BarMotion();
    m.kick(0, true);
    const store = { levels: [1, 0, 1, 0, 1], stamp: 1 };
    let f = m.frame(16, store);
    expect(f).toEqual({ kind: "live", levels: [0.5, 0, 0.5, 0, 0.5] });
    // stale since 701: up near 1 until then, falling for the six 60 Hz frames since
    f = m.frame(800, store);
    expect(f.kind === "live" && f.levels[0]).toBeGreaterThan(0.86 ** 7);
    expect(f.kind === "live" && f.levels[0]).toBeLessThan(0.86 ** 5);
    expect(m.frame(1250, store).kind).toBe("idle");
    // fresh levels end the idle mode at once
    expect(m.frame(1300, { ...store, stamp: 1290 }).kind).toBe("live");
  });

  it("rests while nothing moves on screen and wakes for new, stale or missing levels", () => {
    const m = new BarMotion();
    m.kick(0, true);
    const store = { levels: [0.5, 0.5, 0.5, 0.5, 0.5], stamp: 1 };
    let f: BarFrame = { kind: "rest" };
    let t = 0;
    // rising by half the gap per 60 Hz frame, a 16 px bar is drawn at its target within 12 frames
    for (; t < FRAME_MS * 20 && f.kind !== "still"; t += FRAME_MS) f = m.frame(t, store, 16);
    expect(t).toBeLessThan(FRAME_MS * 13);
    expect(f).toEqual({ kind: "still", until: 1 + 700 });
    expect(m.levels).toEqual(store.levels);
    // the same levels again (a new arrival) move nothing either
    const again = { ...store, stamp: 200 };
    expect(m.stillUntil(210, again)).toBe(900);
    expect(m.frame(210, again, 16)).toEqual({ kind: "still", until: 900 });
    expect(m.stillUntil(210, { ...again, levels: [0.5, 0.5, 0.6, 0.5, 0.5] })).toBeNull();
    // stale levels make the bars fall from the moment they went stale, not from the last frame
    f = m.frame(901, again, 16);
    expect(f.kind === "live" && f.levels[0]).toBeLessThan(0.5);
    expect(f.kind === "live" && f.levels[0]).toBeGreaterThanOrEqual(stepLevel(0.5, 0));
    // silence: bars at the bottom rest until the levels go stale, then until the CSS animation's time
    const z = new BarMotion();
    z.kick(0, true);
    const silent = { levels: [0, 0, 0, 0, 0], stamp: 5 };
    expect(z.frame(10, silent, 16)).toEqual({ kind: "still", until: 705 });
    expect(z.frame(705, silent, 16)).toEqual({ kind: "still", until: 1201 });
    expect(z.frame(1201, silent, 16).kind).toBe("idle");
    // without a span (or while levels differ) it never rests
    const n = new BarMotion();
    n.kick(0, true);
    for (t = 0; t < 16 * 40; t += 16) expect(n.frame(t, store).kind).toBe("live");
  });

  it("decays over 850 ms after a pause, bar by bar 55 ms apart, then rests", () => {
    const m = new BarMotion();
    m.levels = [1, 1, 1, 1, 1];
    m.kick(0, false);
    const store = { levels: [], stamp: 0 };
    m.frame(0, store);
    const mid = m.frame(425, store);
    expect(mid.kind).toBe("live");
    const levels = (mid as { levels: number[] }).levels;
    expect(levels[0]).toBeCloseTo(decayLevel(1, 425, 0), 6);
    expect(levels[0]).toBeLessThan(levels[4]);
    expect(m.frame(850 + 4 * 55 - 1, store).kind).toBe("live");
    expect(m.frame(850 + 4 * 55, store).kind).toBe("rest");
    expect(decayLevel(0.8, 0, 0)).toBe(0.8);
    expect(decayLevel(0.8, 905, 1)).toBe(0);
  });
});

describe("the analyser's reference count", () => {
  afterEach(() => {
    releaseSpectrum();
    releaseSpectrum();
  });
  it("switches on with the first holder and off with the last", async () => {
    const shell = installFakeShell({ lenient: true });
    acquireSpectrum();
    acquireSpectrum();
    releaseSpectrum();
    await new Promise((r) => setTimeout(r, 10));
    expect(shell.callsOf("spectrum_set_active")).toEqual([{ active: true }]);
    releaseSpectrum();
    releaseSpectrum(); // never below 0
    await new Promise((r) => setTimeout(r, 10));
    expect(shell.callsOf("spectrum_set_active")).toEqual([{ active: true }, { active: false }]);
  });
});
