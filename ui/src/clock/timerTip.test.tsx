import { afterEach, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { TIP_DELAY_MS, TipLayer } from "../shared";
import type { TimerState } from "./format";
import { ExpandedTimer } from "./TimerViews";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const clock: TimerState = { active: true, running: true, remaining: 90, total: 300, toggle() {}, stop() {} };

// The expanded timer until its stop button is pressed, as the tarnel shows it.
function Frame() {
  const [on, setOn] = useState(true);
  return (
    <>
      <TipLayer />
      {on && <ExpandedTimer clock={clock} onPause={() => {}} onStop={() => setOn(false)} />}
    </>
  );
}

it("takes the stop button's tip away with the timer it cancelled, though the pointer never moves", async () => {
  vi.useFakeTimers();
  render(<Frame />);
  const stop = screen.getByRole("button", { name: "Hentikan timer" });
  fireEvent.pointerOver(stop);
  act(() => void vi.advanceTimersByTime(TIP_DELAY_MS));
  expect(screen.getByRole("tooltip").textContent).toBe("Hentikan timer");
  fireEvent.click(stop);
  await act(async () => {});
  expect(screen.queryByRole("button", { name: "Hentikan timer" })).toBeNull();
  expect(screen.queryByRole("tooltip")).toBeNull();
});
