import { describe, expect, it } from "vitest";
import { createLocalTimer } from "./localTimer";

function fakeClock() {
  let now = 0;
  let ticker: { ms: number; fn: () => void; next: number } | null = null;
  const finished: number[] = [];
  const timer = createLocalTimer({
    now: () => now,
    every(ms, fn) {
      const t = { ms, fn, next: now + ms };
      ticker = t;
      return () => {
        if (ticker === t) ticker = null;
      };
    },
    finished: () => finished.push(now),
  });
  const advance = (ms: number) => {
    const end = now + ms;
    while (ticker && ticker.next <= end) {
      now = ticker.next;
      ticker.next += ticker.ms;
      ticker.fn();
    }
    now = end;
  };
  return { timer, advance, finished, ticking: () => ticker !== null };
}

describe("the local countdown", () => {
  it("a paused countdown at 12.4 s shows 13 and resumes with 12.4 s left", () => {
    const { timer, advance, finished } = fakeClock();
    timer.start(15);
    advance(2600);
    timer.toggle();
    expect(timer.snapshot()).toMatchObject({ remaining: 13, running: false, total: 15 });
    advance(60_000);
    expect(timer.current()).toBe(13);
    timer.toggle();
    advance(12_300);
    expect(timer.current()).toBe(1);
    advance(100);
    expect(timer.snapshot()).toBeNull();
    expect(finished).toHaveLength(1);
  });

  it("plays drop once at 0 and disappears", () => {
    const { timer, advance, finished, ticking } = fakeClock();
    timer.start(2);
    advance(2000);
    expect(finished).toEqual([2000]);
    expect(timer.snapshot()).toBeNull();
    expect(ticking()).toBe(false);
    advance(5000);
    expect(finished).toHaveLength(1);
  });

  it("tells subscribers only when the shown second changes", () => {
    const { timer, advance } = fakeClock();
    let told = 0;
    timer.subscribe(() => told++);
    timer.start(0);
    expect(told).toBe(0); // ignored
    timer.start(10);
    expect(told).toBe(1);
    advance(1000); // five ticks, one new second
    expect(told).toBe(2);
    timer.stop();
    expect(told).toBe(3);
    timer.toggle(); // inactive: nothing
    expect(told).toBe(3);
  });
});
