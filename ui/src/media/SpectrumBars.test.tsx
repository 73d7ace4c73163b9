import { afterEach, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/react";
import { installFakeShell } from "../bridge/fakeShell";
import { DEFAULT_PALETTE } from "./palette";
import { SpectrumBars } from "./SpectrumBars";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

it("draws the live bars at the levels' rate, not the display's, and stops after the decay", async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame", "performance"] });
  const shell = installFakeShell({ lenient: true });
  const view = render(<SpectrumBars playing palette={DEFAULT_PALETTE} />);
  const bars = () => [...view.container.querySelectorAll("i")].map((b) => b.style.height).join(" ");
  await act(() => vi.advanceTimersByTimeAsync(50));

  // 30 sets of levels a second on a 60 Hz display, for a second
  let drawn = 0;
  let last = bars();
  for (let t = 0; t < 1000; t += 4) {
    if (t % 32 === 0) shell.emit("audio-spectrum", [t % 64 ? 1 : 0.2, 0.5, t % 96 ? 0 : 1, 0.8, 0.3]);
    await act(() => vi.advanceTimersByTimeAsync(4));
    if (bars() !== last) drawn++;
    last = bars();
  }
  expect(drawn).toBeGreaterThan(20);
  expect(drawn).toBeLessThanOrEqual(32);

  // levels that hover (moving a bar by hundredths of a pixel) draw nothing once the bars are there
  for (let t = 0; t < 600; t += 32) {
    shell.emit("audio-spectrum", [0.5, 0.5, 0.5, 0.5, 0.5]);
    await act(() => vi.advanceTimersByTimeAsync(32));
  }
  last = bars();
  let hovering = 0;
  for (let t = 0; t < 1000; t += 32) {
    shell.emit("audio-spectrum", [0.5, 0.501, 0.5, 0.499, t % 64 ? 0.5 : 0.502]);
    await act(() => vi.advanceTimersByTimeAsync(32));
    if (bars() !== last) hovering++;
    last = bars();
  }
  expect(hovering).toBe(0);

  // paused: the bars fall to the bottom and nothing more is scheduled
  view.rerender(<SpectrumBars playing={false} palette={DEFAULT_PALETTE} />);
  await act(() => vi.advanceTimersByTimeAsync(1500));
  expect(new Set(bars().split(" ")).size).toBe(1); // all at the bottom
  expect(vi.getTimerCount()).toBe(0);
});
