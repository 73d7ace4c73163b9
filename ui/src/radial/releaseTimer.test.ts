import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ReleaseTimer } from "./releaseTimer";

describe("ReleaseTimer", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("clears at once outside, after 500 ms inside unless a drop came", () => {
    const timer = new ReleaseTimer();
    const clear = vi.fn();
    timer.release(false, () => false, clear);
    expect(clear).toHaveBeenCalledTimes(1);

    let dropped = false;
    timer.release(true, () => dropped, clear);
    vi.advanceTimersByTime(499);
    expect(clear).toHaveBeenCalledTimes(1);
    vi.advanceTimersByTime(1);
    expect(clear).toHaveBeenCalledTimes(2);

    timer.release(true, () => dropped, clear);
    dropped = true;
    vi.advanceTimersByTime(600);
    expect(clear).toHaveBeenCalledTimes(2);
  });

  it("is cancelled by a new drag", () => {
    const timer = new ReleaseTimer();
    const clear = vi.fn();
    timer.release(true, () => false, clear);
    timer.cancel();
    vi.advanceTimersByTime(1000);
    expect(clear).not.toHaveBeenCalled();
  });
});
