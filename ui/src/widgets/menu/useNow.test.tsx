import { afterEach, expect, it, vi } from "vitest";
import { act, cleanup, renderHook } from "@testing-library/react";
import { useToday } from "./useNow";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it("useToday renders again only when the local day turns", () => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 5, 14, 23, 57, 30));
  let renders = 0;
  const { result } = renderHook(() => (renders++, useToday()));
  act(() => vi.advanceTimersByTime(2 * 60_000));
  expect([renders, result.current.getDate()]).toEqual([1, 14]);
  act(() => vi.advanceTimersByTime(60_000)); // 00:00:30
  expect([renders, result.current.getDate()]).toEqual([2, 15]);
  act(() => vi.advanceTimersByTime(10 * 60_000));
  expect(renders).toBe(2);
});
