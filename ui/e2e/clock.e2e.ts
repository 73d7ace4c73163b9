// The clock's views in Chromium with the fake shell: a mirrored Clock timer
// counts down in the tarnel's compact pill (the built page) and in the
// compact and expanded views (a page of the views, served by Vite), a tap
// pauses it in the Clock app, and the dial starts a local countdown.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, openPage } from "./browser";
import { openHarness, pageShot, restingBox, serveHarness, type Harness } from "./helpers";

// Clock events of one running timer, as the watcher sends them every 120 ms.
async function runClock(page: Page, from: number, ms: number, running = true) {
  await page.evaluate(
    async ({ from, ms, running }) => {
      const start = Date.now();
      while (Date.now() - start < ms) {
        const v = Math.ceil(from - (Date.now() - start) / 1000);
        window.__TARNEL_FAKE__!.emit("clock-timer-update", { state: "visible", timers: [v], running: [running] });
        await new Promise((r) => setTimeout(r, 120));
      }
    },
    { from, ms, running },
  );
}

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

describe("the tarnel with a Clock timer", () => {
  it("shows the mirrored timer counting down in the compact pill", async () => {
    const { page, errors, close } = await openPage(browser, { settings: { tarnelEnabled: true, language: "en" } });
    try {
      await page.waitForSelector("[data-tarnel-content]");
      await runClock(page, 300, 1000);
      const view = page.locator('[data-timer-view="compact"]');
      await view.waitFor();
      const first = await view.innerText();
      expect(first).toMatch(/^(5:00|4:5\d)$/);
      await runClock(page, 298, 2200);
      await expect.poll(async () => (await view.innerText()) < first).toBe(true); // 4:56 after 4:59
      await page.waitForTimeout(400);
      await pageShot(page, "clock-tarnel-compact.png");

      // A click opens the expanded timer; its pause button pauses the Clock timer.
      await page.locator("[data-tarnel-content]").click();
      const expanded = page.locator('[data-timer-view="expanded"]');
      await expanded.waitFor();
      await page.waitForTimeout(700);
      await pageShot(page, "clock-tarnel-expanded.png");
      await expanded.getByRole("button", { name: "Jeda timer" }).click();
      await expanded.getByRole("button", { name: "Lanjutkan timer" }).waitFor();
      const calls = await page.evaluate(() => window.__TARNEL_FAKE__!.callsOf("clock_timer_toggle"));
      expect(calls).toEqual([{ remaining: expect.any(Number), wantRunning: false }]);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});

describe("the clock's views", () => {
  let harness: Harness;
  beforeAll(async () => {
    harness = await serveHarness();
  });
  afterAll(async () => {
    await harness?.close();
  });

  const open = () =>
    openHarness(browser, harness.url("clock"), { viewport: { width: 420, height: 460 }, ready: "[data-timer-dial]" });

  it("counts a mirrored timer down in both views and pauses it with a tap", async () => {
    const { page, errors, close } = await open();
    try {
      await runClock(page, 3605, 1000);
      const expanded = page.locator('[data-case="mirror-expanded"]');
      await expanded.getByRole("timer").waitFor();
      const label = () => expanded.getByRole("timer").getAttribute("aria-label");
      const before = await label();
      expect(before).toMatch(/^1:00:0\d$/);
      await runClock(page, 3603, 1500);
      await expect.poll(async () => (await label())! < before!).toBe(true);
      await pageShot(page, "clock-views-running.png");

      await expanded.getByRole("button", { name: "Jeda timer" }).click();
      await expanded.getByRole("button", { name: "Lanjutkan timer" }).waitFor();
      const calls = await page.evaluate(() => window.__TARNEL_FAKE__!.callsOf("clock_timer_toggle"));
      expect(calls).toHaveLength(1);
      expect(calls[0].wantRunning).toBe(false);
      const paused = await label();
      await page.waitForTimeout(1500);
      expect(await label()).toBe(paused); // stands still while paused
      await page.waitForTimeout(400);
      await pageShot(page, "clock-views-paused.png");
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it("sets a duration on the dial and starts a local countdown", async () => {
    const { page, errors, close } = await open();
    try {
      const dial = page.locator('[data-case="dial"]');
      await expect(dial.locator("[data-dial-value]").innerText()).resolves.toBe("15:00");
      const ruler = dial.locator("[data-dial-ruler]");
      const box = (await restingBox(ruler))!;
      const y = box.y + box.height / 2;
      // Dragging left by five minute steps adds five minutes.
      const stepPx = box.width / 35;
      await page.mouse.move(box.x + box.width / 2, y);
      await page.mouse.down();
      for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + box.width / 2 - (stepPx * 5 * i) / 10, y);
      await page.mouse.up();
      await expect.poll(() => dial.locator("[data-dial-value]").innerText()).toBe("20:00");
      await pageShot(page, "clock-dial.png", '[data-case="dial"]');

      await dial.getByRole("button", { name: "Start Timer" }).click();
      const local = page.locator('[data-case="local-compact"] [data-timer-view="compact"]');
      await local.waitFor();
      await expect.poll(() => local.innerText()).toBe("20m");
      await pageShot(page, "clock-local-countdown.png");
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
