import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { REST_AFTER_MS, playSound, preloadSounds, resetSoundsForTest, setSoundsEnabled } from "./sounds";

// A Web Audio double that records voices and gain ramps.
class FakeParam {
  value = 0;
  events: string[] = [];
  cancelScheduledValues(t: number) { this.events.push(`cancel@${t}`); }
  setValueAtTime(v: number, t: number) { this.events.push(`set ${v}@${t}`); }
  linearRampToValueAtTime(v: number, t: number) { this.events.push(`ramp ${v}@${t}`); }
}
class FakeGain { gain = new FakeParam(); connect() {} disconnect() {} }
class FakeSource {
  buffer: unknown = null;
  onended: (() => void) | null = null;
  started = false;
  stoppedAt: number | null = null;
  connect() {}
  disconnect() {}
  start() { this.started = true; }
  stop(t: number) { this.stoppedAt = t; }
}
let contexts: FakeContext[] = [];
class FakeContext {
  state = "running";
  currentTime = 10;
  destination = {};
  sources: FakeSource[] = [];
  gains: FakeGain[] = [];
  constructor() { contexts.push(this); }
  createBufferSource() { const s = new FakeSource(); this.sources.push(s); return s; }
  createGain() { const g = new FakeGain(); this.gains.push(g); return g; }
  decodeAudioData() { return Promise.resolve({ duration: 1 }); }
  resume() { this.state = "running"; return Promise.resolve(); }
  suspend() { this.state = "suspended"; return Promise.resolve(); }
  listeners: (() => void)[] = [];
  addEventListener(type: string, fn: () => void) { if (type === "statechange") this.listeners.push(fn); }
  // the engine's own move, as when its output comes up
  become(state: string) { this.state = state; this.listeners.forEach((fn) => fn()); }
}

let now = 1000;
const ctx = () => contexts[0];

beforeEach(async () => {
  contexts = [];
  now = 1000;
  resetSoundsForTest();
  vi.spyOn(performance, "now").mockImplementation(() => now);
  vi.stubGlobal("AudioContext", FakeContext);
  vi.stubGlobal("fetch", vi.fn(async () => ({ arrayBuffer: async () => new ArrayBuffer(8) })));
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("sounds", () => {
  it.each([
    [0, 1],
    [1500, 0],
  ])("starts the preload on the first play, which sounds once the samples are in %i ms later only if in time", async (late, voices) => {
    playSound("drop");
    expect(ctx().sources).toHaveLength(0);
    now += late;
    await preloadSounds();
    await vi.waitFor(() => expect(fetch).toHaveBeenCalledTimes(4));
    await new Promise((r) => setTimeout(r, 0));
    expect(ctx().sources).toHaveLength(voices);
    now += 500;
    playSound("drop");
    expect(ctx().sources).toHaveLength(voices + 1);
    expect(ctx().gains.at(-1)!.gain.value).toBe(0.85);
  });

  it("throttles each sound by its own interval", async () => {
    await preloadSounds();
    for (let i = 0; i < 10; i++) { playSound("choose"); now += 4; } // ten tiles in 40 ms
    expect(ctx().sources).toHaveLength(1);
    playSound("drop");
    now += 100;
    playSound("drop"); // dropped
    now += 30;
    playSound("drop"); // 130 ms after the first: plays
    expect(ctx().sources).toHaveLength(3);
    playSound("checklist");
    now += 299;
    playSound("checklist");
    expect(ctx().sources).toHaveLength(4);
  });

  it("restarts the exclusive dial tick, fading the previous voice", async () => {
    await preloadSounds();
    playSound("timer");
    playSound("timer");
    const [first, second] = ctx().sources;
    expect(second.started).toBe(true);
    expect(first.stoppedAt).toBeCloseTo(10.017, 6);
    expect(ctx().gains[0].gain.events).toEqual(["cancel@10", "set 0.6@10", "ramp 0@10.012"]);
    expect(second.stoppedAt).toBeNull();
  });

  it("goes quiet when switched off and fades a running tick", async () => {
    await preloadSounds();
    playSound("timer");
    setSoundsEnabled(false);
    expect(ctx().sources[0].stoppedAt).not.toBeNull();
    now += 1000;
    playSound("drop");
    playSound("timer");
    expect(ctx().sources).toHaveLength(1);
    setSoundsEnabled(true);
    playSound("drop");
    expect(ctx().sources).toHaveLength(2);
  });

  it("resumes a suspended context before playing, but not too late", async () => {
    await preloadSounds();
    ctx().state = "suspended";
    playSound("drop");
    await Promise.resolve();
    await Promise.resolve();
    expect(ctx().sources).toHaveLength(1);
    ctx().state = "suspended";
    let resolveResume!: () => void;
    ctx().resume = () => new Promise<void>((r) => { resolveResume = () => { ctx().state = "running"; r(); }; });
    now += 200;
    playSound("drop");
    now += 300;
    resolveResume();
    await new Promise((r) => setTimeout(r, 0));
    expect(ctx().sources).toHaveLength(1);
  });

  // A running context costs the web process its audio threads even in silence.
  it("suspends the context while nothing sounds and resumes it for the next play", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      await preloadSounds();
      vi.advanceTimersByTime(REST_AFTER_MS - 1);
      expect(ctx().state).toBe("running");
      vi.advanceTimersByTime(1);
      expect(ctx().state).toBe("suspended");

      playSound("drop");
      await Promise.resolve();
      await Promise.resolve();
      const [voice] = ctx().sources;
      expect(voice.started).toBe(true);
      expect(ctx().state).toBe("running");
      vi.advanceTimersByTime(REST_AFTER_MS * 2); // still sounding: keeps running
      expect(ctx().state).toBe("running");
      voice.onended!();
      vi.advanceTimersByTime(REST_AFTER_MS - 1);
      now += 1000;
      playSound("drop"); // a play just before the rest puts it off again
      ctx().sources[1].onended!();
      vi.advanceTimersByTime(REST_AFTER_MS - 1);
      expect(ctx().state).toBe("running");
      vi.advanceTimersByTime(1);
      expect(ctx().state).toBe("suspended");

      // the first press resumes it (as for a context that started suspended); it rests again
      window.dispatchEvent(new Event("pointerdown"));
      await Promise.resolve();
      await Promise.resolve();
      expect(ctx().state).toBe("running");
      vi.advanceTimersByTime(REST_AFTER_MS);
      expect(ctx().state).toBe("suspended");
    } finally {
      vi.useRealTimers();
    }
  });

  // The engine runs a new context only once its output is up, which a slow
  // sound server can put after the rest was due.
  it("rests a context that starts running on its own after the rest was due", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      vi.stubGlobal("AudioContext", class extends FakeContext { state = "suspended"; });
      await preloadSounds();
      vi.advanceTimersByTime(REST_AFTER_MS * 2);
      expect(ctx().state).toBe("suspended");
      ctx().become("running");
      vi.advanceTimersByTime(REST_AFTER_MS - 1);
      expect(ctx().state).toBe("running");
      vi.advanceTimersByTime(1);
      expect(ctx().state).toBe("suspended");
    } finally {
      vi.useRealTimers();
    }
  });

  it("starts a play asked for while the context suspends only once it runs again", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      await preloadSounds();
      // the engine settles suspend and resume in the order they were asked for
      let finishSuspend!: () => void;
      const suspended = new Promise<void>((r) => (finishSuspend = r));
      ctx().suspend = () => suspended.then(() => void (ctx().state = "suspended"));
      ctx().resume = () => suspended.then(() => void (ctx().state = "running"));
      vi.advanceTimersByTime(REST_AFTER_MS); // asked: the context still says "running"
      playSound("drop");
      expect(ctx().sources).toHaveLength(0);
      finishSuspend();
      await vi.waitFor(() => expect(ctx().sources).toHaveLength(1));
      expect(ctx().state).toBe("running");
      expect(ctx().sources[0].started).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps quiet for the page when Web Audio is missing", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    vi.stubGlobal("AudioContext", class { constructor() { throw new Error("no audio"); } });
    await preloadSounds();
    playSound("drop");
    expect(warn).toHaveBeenCalledWith("Web Audio tidak tersedia:", expect.any(Error));
    expect(fetch).not.toHaveBeenCalled();
  });
});
