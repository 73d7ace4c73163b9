import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeShell, type FakeShell } from "../bridge/fakeShell";
import { CLOCK_TIMER_EVENT, useClockTimerMirror } from "./useClockTimerMirror";

let shell: FakeShell;
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

// Clock events every 120 ms of a timer running from `from` at the current time.
async function runClock(from: number, ms: number) {
  const start = Date.now();
  for (let t = 0; t < ms; t += 120) {
    const v = Math.max(0, Math.ceil(from - (Date.now() - start) / 1000));
    shell.emit(CLOCK_TIMER_EVENT, { state: "visible", timers: [v], running: [v > 0] });
    await advance(120);
  }
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "setInterval", "clearInterval", "Date"] });
  shell = installFakeShell({ label: "main", lenient: true });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("useClockTimerMirror", () => {
  it("counts down between events and disappears 1.5 s after reaching 0", async () => {
    const { result } = renderHook(() => useClockTimerMirror());
    await advance(1);
    await runClock(5, 900);
    expect(result.current).toMatchObject({ active: true, running: true });
    expect(result.current.remaining).toBeLessThanOrEqual(5);
    // The app goes quiet (hidden): the mirror keeps counting on its own.
    shell.emit(CLOCK_TIMER_EVENT, { state: "minimized", timers: [], running: [] });
    await advance(2000);
    expect(result.current.remaining).toBe(3);
    await advance(3000);
    expect(result.current).toMatchObject({ active: true, remaining: 0 });
    await advance(1500);
    expect(result.current.active).toBe(false);
  });

  it("drops a timer the user paused 60 s after the app hid, with no event after the first", async () => {
    const { result } = renderHook(() => useClockTimerMirror());
    await advance(1);
    await runClock(300, 900);
    act(() => result.current.toggle());
    await advance(1);
    shell.emit(CLOCK_TIMER_EVENT, { state: "minimized", timers: [], running: [] });
    await advance(59_000);
    expect(result.current).toMatchObject({ active: true, running: false });
    await advance(1_100);
    expect(result.current.active).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a tap pauses at once and tells the Clock app the shown value", async () => {
    const { result } = renderHook(() => useClockTimerMirror());
    await advance(1);
    await runClock(300, 900);
    act(() => result.current.toggle());
    expect(result.current.running).toBe(false);
    await advance(1);
    expect(shell.callsOf("clock_timer_toggle")).toEqual([{ remaining: 300, wantRunning: false }]);
  });

  it("a stop whose pause fails shows the still running timer again", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    shell.fail("clock_timer_toggle", "Tombol tidak ditemukan di Clock");
    const { result } = renderHook(() => useClockTimerMirror());
    await advance(1);
    await runClock(300, 900);
    act(() => result.current.stop());
    expect(result.current.active).toBe(false);
    await advance(1);
    expect(warn).toHaveBeenCalledWith("Clock:", "Tombol tidak ditemukan di Clock");
    expect(result.current).toMatchObject({ active: true, running: true });
  });
});
