import { afterEach, expect, it, vi } from "vitest";
import { act, cleanup, renderHook } from "@testing-library/react";
import { localTimer } from "../clock";
import { MENU_PLACES } from "./menuView";

afterEach(() => {
  localTimer.stop();
  cleanup();
  vi.useRealTimers();
});

it("the menu's countdown place renders when the countdown starts and stops, not on each of its seconds", () => {
  vi.useFakeTimers();
  let renders = 0;
  const { result } = renderHook(() => (renders++, MENU_PLACES.useCountdown()));
  expect(result.current.running).toBe(false);
  act(() => result.current.start(30));
  act(() => vi.advanceTimersByTime(5000));
  expect([result.current.running, renders]).toEqual([true, 2]);
  act(() => localTimer.stop());
  expect([result.current.running, renders]).toEqual([false, 3]);
});
