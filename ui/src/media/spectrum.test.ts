import { afterEach, describe, expect, it } from "vitest";
import { installFakeShell } from "../bridge/fakeShell";
import { BarMotion, acquireSpectrum, barHeight, decayLevel, releaseSpectrum, stepLevel } from "./spectrum";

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
