import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HeightReporter, RectReporter, SHRINK_DELAY_MS } from "./reporters";

describe("HeightReporter", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("grows at once and shrinks after the collapse settles", () => {
    const sent: number[] = [];
    const r = new HeightReporter((h) => sent.push(h));
    r.update(63, false); // mount: last sent starts at 0
    expect(sent).toEqual([63]);
    r.update(212, true); // expanding the player
    expect(sent).toEqual([63, 212]);
    r.update(63, false); // collapsing
    vi.advanceTimersByTime(SHRINK_DELAY_MS - 1);
    expect(sent).toEqual([63, 212]);
    vi.advanceTimersByTime(1);
    expect(sent).toEqual([63, 212, 63]);
    expect(r.lastHeightSent).toBe(63);
  });

  it("holds back a collapse even when the height grows", () => {
    const sent: number[] = [];
    const r = new HeightReporter((h) => sent.push(h));
    r.update(100, true);
    r.update(120, false);
    expect(sent).toEqual([100]);
    vi.advanceTimersByTime(SHRINK_DELAY_MS);
    expect(sent).toEqual([100, 120]);
  });

  it("drops a pending shrink when the values change again", () => {
    const sent: number[] = [];
    const r = new HeightReporter((h) => sent.push(h));
    r.update(212, true);
    r.update(63, false);
    vi.advanceTimersByTime(500);
    r.update(344, true); // the menu opens before the shrink went out
    expect(sent).toEqual([212, 344]);
    vi.advanceTimersByTime(SHRINK_DELAY_MS * 2);
    expect(sent).toEqual([212, 344]);
  });
});

describe("RectReporter", () => {
  it("sends only changed rectangles", () => {
    const sent: unknown[] = [];
    const r = new RectReporter((rects) => sent.push(rects));
    expect(r.report([[1, 2, 3, 4]])).toBe(true);
    expect(r.report([[1, 2, 3, 4]])).toBe(false);
    expect(r.report([[1, 2, 3, 4], [9, 9, 46, 46]])).toBe(true);
    expect(r.report([])).toBe(true);
    expect(sent).toEqual([[[1, 2, 3, 4]], [[1, 2, 3, 4], [9, 9, 46, 46]], []]);
  });
});
