import { act, cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { PrayerDay } from "./computePrayer";
import { PrayerView, type PrayerViewProps } from "./PrayerView";
import { WEATHER_CACHE } from "./useWeather";
import { weatherKey } from "./weather";
import { H, testPrayerDay } from "./testFixtures";
import { placeIsStale } from "./menuPlace";

// The sky has its own tests; here it would only need a canvas.
vi.mock("./SkyScene", () => ({ SkyScene: () => null }));
afterEach(() => {
  cleanup();
  WEATHER_CACHE.clear();
});

const base = Date.UTC(2026, 11, 14);
const DAY = testPrayerDay(base);

async function mount(at: number) {
  WEATHER_CACHE.set(weatherKey(0, 0), { at: Date.now(), state: { temp: 27, rain: 0, thunder: false, cloud: 0.2, code: 1 } });
  const props = (now: number): PrayerViewProps => ({
    now: new Date(now),
    prayer: (y, m, d) => {
      const shift = Date.UTC(y, m - 1, d) - base;
      return Object.fromEntries(Object.entries(DAY).map(([k, t]) => [k, new Date(t.getTime() + shift)])) as unknown as PrayerDay;
    },
    tz: "UTC",
    city: "Skyville",
    lat: 0,
    lng: 0,
    locating: false,
    estimate: false,
    stale: false,
    onLocation: () => {}, // a new callback on every tick, as the menu hands it
  });
  const view = render(<PrayerView {...props(at)} />);
  await act(() => new Promise((r) => setTimeout(r, 1200))); // the marker's first move ends
  const changes: MutationRecord[] = [];
  const observer = new MutationObserver((m) => changes.push(...m));
  observer.observe(view.container, { subtree: true, childList: true, attributes: true, characterData: true });
  const tick = async (now: number) => {
    view.rerender(<PrayerView {...props(now)} />);
    await act(async () => {}); // the observer's records come in a microtask
  };
  return { view, changes, tick };
}

describe("the prayer view's tick", () => {
  it("changes nothing in the page while what it shows stays the same", async () => {
    // 22:00:05: the night's accent holds, the bar and the countdown move within the minute
    const at = base + 22 * H + 5_000;
    const { changes, tick } = await mount(at);
    for (let s = 1; s <= 50; s++) await tick(at + s * 1000);
    expect(changes).toEqual([]);
  });

  it("shows the new minute, countdown and progress when the minute turns", async () => {
    const at = base + 22 * H + 5_000;
    const { view, changes, tick } = await mount(at);
    const countdown = () => view.getByTestId("prayer-next").nextElementSibling!.textContent;
    expect(countdown()).toMatch(/^04:30 · .*6.*30/);
    await tick(at + 55_000); // 22:01:00
    expect(changes.length).toBeGreaterThan(0);
    expect(view.container.textContent).toContain("22:01");
    expect(countdown()).toMatch(/^04:30 · .*6.*29/);
  });
});

describe("the old place's mark", () => {
  const MIN = 60_000;
  const NOW = 10 * H;
  // Only a GPS place more than 15 minutes old whose renewal failed is "old".
  it.each([
    ["gps-failed", "gps", 16 * MIN, true],
    ["gps-failed", "gps", 15 * MIN, false],
    ["gps-failed", "gps", 2 * MIN, false],
    ["gps-failed", "network", 60 * MIN, false],
    ["gps-failed", "default", NOW, false],
    ["gps-failed", "manual", 60 * MIN, false],
    ["idle", "gps", 60 * MIN, false],
    ["locating", "gps", 60 * MIN, false],
  ] as const)("status %s, a %s place %i ms old: %s", (status, source, age, want) => {
    expect(placeIsStale(status, { source, at: NOW - age }, NOW)).toBe(want);
  });
});
