import { act, cleanup, render } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import { LABEL_SHOW_MS, RadioChip } from "./StatusRow";
import { WIFI_ICON } from "./icons";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

// Only the page's timers are held; the animation runs on its own frames,
// which are waited on here (the library's waits run on the held timers).
async function frameUntil(ok: () => boolean, frames = 120): Promise<void> {
  for (let i = 0; i < frames && !ok(); i++) await act(() => new Promise<void>((done) => requestAnimationFrame(() => done())));
  expect(ok()).toBe(true);
}

it("shows the name for its whole time even when the page was held past the moments to open and shut it", async () => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  const r = render(<RadioChip icon={WIFI_ICON} label="Rumah" dim={false} />);
  const name = r.container.querySelector<HTMLElement>("[data-radio-chip] span")!;
  // Every timer due by then runs in one go, as after a long task.
  act(() => void vi.runOnlyPendingTimers());
  await frameUntil(() => name.style.opacity === "1");
  act(() => vi.advanceTimersByTime(LABEL_SHOW_MS - 1));
  expect(name.style.opacity).toBe("1");
  act(() => vi.advanceTimersByTime(1));
  await frameUntil(() => name.style.opacity === "0");
});
