import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { SkyEngine, type SkyInputs } from "./skyEngine";
import { H, testPrayerDay, seeded } from "./testFixtures";

const base = Date.UTC(2026, 11, 14);
const DAY = testPrayerDay(base);

// A 2D context that takes every call and records what each canvas was asked.
function fakeContext(log: string[]) {
  return new Proxy({} as Record<string | symbol, unknown>, {
    get(target, key) {
      if (key in target) return target[key];
      if (key === "canvas") return undefined;
      return () => {
        log.push(String(key));
        return key === "createRadialGradient" || key === "createLinearGradient" ? { addColorStop() {} } : undefined;
      };
    },
    set(target, key, value) {
      target[key] = value;
      return true;
    },
  });
}

let calls: Map<HTMLCanvasElement, string[]>;
// what each context was asked for with
let asked: unknown[];
beforeEach(() => {
  calls = new Map();
  asked = [];
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(function (this: HTMLCanvasElement, ...args: unknown[]) {
    asked.push(args);
    if (!calls.has(this)) calls.set(this, []);
    return fakeContext(calls.get(this)!) as unknown as CanvasRenderingContext2D;
  } as never);
  if (!("Path2D" in globalThis)) {
    vi.stubGlobal(
      "Path2D",
      class {
        moveTo() {}
        lineTo() {}
        arc() {}
      },
    );
  }
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

/** An engine over a 394 x 156 view at `hour` UTC of the test day, started. */
function startSky(hour: number, weather: Partial<SkyInputs> = {}) {
  const back = document.createElement("canvas");
  const front = document.createElement("canvas");
  const inputs: SkyInputs = { day: DAY, rain: 0, snow: 0, thunder: false, cloud: 0.4, ...weather };
  const engine = new SkyEngine({ back, front, inputs: () => inputs, surfaces: () => [], random: seeded(3), now: () => base + hour * H });
  engine.resize(394, 156, 1);
  calls.get(back)!.length = 0;
  calls.get(front)!.length = 0;
  // Each frame's time and what the back canvas drew in it.
  const frames: { ms: number; back: string[]; front: string[] }[] = [];
  const tick = engine.tick.bind(engine);
  engine.tick = (ms: number) => {
    const before = engine.frames;
    const b = calls.get(back)!.length;
    const f = calls.get(front)!.length;
    tick(ms);
    if (engine.frames > before) frames.push({ ms, back: calls.get(back)!.slice(b), front: calls.get(front)!.slice(f) });
  };
  engine.start();
  return { engine, frames };
}

const perSecond = (frames: { ms: number }[], seconds: number) =>
  Array.from({ length: seconds }, (_, s) => frames.filter((f) => f.ms >= s * 1000 && f.ms < (s + 1) * 1000).length);

describe("the sky's frame rate", () => {
  it.each([
    ["a clear noon", 12.5, {}],
    ["a morning once the stars have faded (70 min after sunrise)", 7.3, { cloud: 0 }],
  ])("stays at about 15 frames a second at %s", (_, hour, weather) => {
    const { frames } = startSky(hour, weather);
    vi.advanceTimersByTime(30_000);
    const rates = perSecond(frames, 30);
    expect(Math.max(...rates)).toBeLessThanOrEqual(15);
    expect(Math.min(...rates.slice(1))).toBeGreaterThanOrEqual(5);
    for (let i = 1; i < frames.length; i++) expect(frames[i].ms - frames[i - 1].ms).toBeGreaterThanOrEqual(66);
  });

  it("at rest asks for no animation frame it does not draw", () => {
    const asked = vi.spyOn(window, "requestAnimationFrame");
    const { frames } = startSky(12.5);
    vi.advanceTimersByTime(10_000);
    expect(frames.length).toBeGreaterThan(50);
    expect(asked.mock.calls.length - frames.length).toBeLessThanOrEqual(1); // the one still waiting
  });

  // Twinkling stars move on every frame: while any show, the loop keeps the
  // display's rate, under clouds as well.
  it.each([
    ["a clear night", 23, { cloud: 0 }],
    ["an overcast night", 23, { cloud: 1 }],
    ["the dawn before sunrise", 5.5, { cloud: 0.4 }],
  ])("runs at the display's rate while the stars twinkle: %s", (_, hour, weather) => {
    const { frames } = startSky(hour, weather);
    vi.advanceTimersByTime(10_000);
    expect(Math.min(...perSecond(frames, 10).slice(1))).toBeGreaterThan(50);
  });

  // The first events wait from the scene's start, however long the page has
  // been open: the frame time is since the page loaded.
  it.each([
    ["shooting star", 23, { cloud: 0 }, "createLinearGradient", 4, 10],
    ["lightning bolt", 23, { rain: 3, thunder: true }, "fillRect", 3, 8],
  ] as const)("holds the first %s back by its first wait after the scene starts", (_, hour, weather, call, from, to) => {
    vi.advanceTimersByTime(600_000); // the page has been open for 10 minutes
    const { frames } = startSky(hour, weather);
    vi.advanceTimersByTime(12_000);
    const first = frames.find((f) => f.back.includes(call));
    expect(first).toBeDefined();
    const after = (first!.ms - frames[0].ms) / 1000;
    expect(after).toBeGreaterThanOrEqual(from);
    expect(after).toBeLessThanOrEqual(to + 0.1);
  });

  it("runs at the display's rate while it rains", () => {
    const { frames } = startSky(12.5, { rain: 2 });
    vi.advanceTimersByTime(5_000);
    expect(Math.min(...perSecond(frames, 5))).toBeGreaterThan(50);
  });

  it("draws nothing and keeps no timer once stopped", () => {
    const { engine, frames } = startSky(23, { rain: 3, thunder: true });
    vi.advanceTimersByTime(2_000);
    engine.stop();
    const drawn = frames.length;
    vi.advanceTimersByTime(10_000);
    expect(frames.length).toBe(drawn);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("leaves an empty front canvas alone and clears it while rain falls on it", () => {
    const dry = startSky(12.5);
    vi.advanceTimersByTime(3_000);
    expect(dry.frames.slice(1).every((f) => f.front.length === 0)).toBe(true);
    expect(dry.frames.every((f) => f.back.includes("clearRect"))).toBe(true);
    dry.engine.stop();

    const wet = startSky(12.5, { rain: 1 });
    vi.advanceTimersByTime(3_000);
    expect(wet.frames.slice(-60).every((f) => f.front[0] === "clearRect")).toBe(true);
  });
});

describe("the sky's canvases", () => {
  it("are all software ones: the view's two and every sprite (moon, glows, clouds)", () => {
    const { frames } = startSky(22, { cloud: 0.9 });
    vi.advanceTimersByTime(1000);
    expect(frames.some((f) => f.back.includes("drawImage"))).toBe(true);
    expect(asked.length).toBeGreaterThan(2);
    for (const args of asked) expect(args).toEqual(["2d", { willReadFrequently: true }]);
  });
});
