import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell } from "../bridge/fakeShell";
import { BarMotion, type BarFrame, acquireSpectrum, barHeight, decayLevel, releaseSpectrum, stepLevel } from "./spectrum";

describe("bar motion", () => {
  it("rises by half the gap and falls by 0.14 of it per frame", () => {
    expect(stepLevel(0, 1)).toBe(0.5);
    expect(stepLevel(1, 0)).toBeCloseTo(0.86, 6);
    expect(barHeight(3, 19, 0.333)).toBe(8.33);
  });

  it("follows fresh levels, falls to 0 when they stop, and hands over to the CSS animation 1.2 s after the kick", () => {
    const m = new BarMotion();
    m.kick(0, true);
    const store = { levels: [1, 0, 1, 0, 1], stamp: 1 };
    let f = m.frame(16, store);
    expect(f).toEqual({ kind: "live", levels: [0.5, 0, 0.5, 0, 0.5] });
    f = m.frame(800, store); // 700 ms without levels: falling
    expect(f.kind === "live" && f.levels[0]).toBeCloseTo(0.5 * 0.86, 6);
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
    // rising by half the gap per frame, a 16 px bar is drawn at its target within 12 frames
    for (; t < 16 * 20 && f.kind !== "still"; t += 16) f = m.frame(t, store, 16);
    expect(t).toBeLessThan(16 * 13);
    expect(f).toEqual({ kind: "still", until: 1 + 700 });
    expect(m.levels).toEqual(store.levels);
    // the same levels again (a new arrival) move nothing either
    const again = { ...store, stamp: 200 };
    expect(m.stillUntil(210, again)).toBe(900);
    expect(m.frame(210, again, 16)).toEqual({ kind: "still", until: 900 });
    expect(m.stillUntil(210, { ...again, levels: [0.5, 0.5, 0.6, 0.5, 0.5] })).toBeNull();
    // stale levels make the bars fall
    f = m.frame(901, again, 16);
    expect(f.kind === "live" && f.levels[0]).toBeCloseTo(0.5 * 0.86, 6);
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
