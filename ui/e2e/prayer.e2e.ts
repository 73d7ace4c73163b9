// The prayer view in Chromium with every service stubbed on loopback: the
// times of Jakarta at a fixed moment, the sky at dawn, noon, dusk and night,
// in rain and in a thunderstorm (screenshots), the picker's search, a
// calendar that fails, and what the sky costs.
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, openPage } from "./browser";
import { startStubs, stubServices } from "./prayerStubs";
import { COUNT_FRAMES, FRAMES_COUNTED, openHarness, serveHarness, settleShape, shapeTurnedMini } from "./helpers";
import type { MoonReading } from "./harness/moon";

const shots = process.env.TARNEL_SHOTS ?? path.join(tmpdir(), "tarnel-shots");

let browser: Browser;
let stubs: Awaited<ReturnType<typeof startStubs>>;
beforeAll(async () => {
  browser = await launchBrowser();
  stubs = await startStubs();
});
afterAll(async () => {
  await browser?.close();
  await stubs?.close();
});

const JAKARTA = { lat: -6.2088, lng: 106.8456, city: "Jakarta", address: "Jakarta", source: "manual", at: 1 };
// A wall-clock time in Jakarta (UTC+7), on 14 December 2026 unless told.
const wib = (hhmm: string, day = "2026-12-14") => new Date(`${day}T${hhmm}:00+07:00`);

async function openPrayer(fixedTime: Date, place: unknown = JAKARTA) {
  const opened = await openPage(browser, {
    settings: { tarnelEnabled: true, language: "en" },
    viewport: { width: 600, height: 420 },
    fixedTime,
    replies: { web_services: stubServices(stubs.url) },
  });
  const { page } = opened;
  await page.evaluate((p) => localStorage.setItem("tarnel.location", JSON.stringify(p)), place);
  await page.reload();
  await page.waitForSelector("[data-tarnel-content]");
  await shapeTurnedMini(page);
  await page.locator("[data-tarnel-content]").click();
  await page.waitForSelector("[data-menu-home]");
  await page.getByRole("button", { name: "Prayer Times", exact: true }).click();
  await page.waitForSelector("[data-prayer-view]");
  return opened;
}

const shot = async (page: Page, name: string) => {
  mkdirSync(shots, { recursive: true });
  await page.locator("[data-tarnel-content]").screenshot({ path: path.join(shots, name) });
};
const city = (page: Page) => page.getByTestId("prayer-location").innerText();

describe("the prayer view", () => {
  it("shows Jakarta's times from the calendar service, the next prayer and the weather", async () => {
    stubs.state.weatherCode = 2;
    const { page, errors, close } = await openPrayer(wib("12:30"));
    try {
      await expect.poll(() => city(page)).toBe("Jakarta");
      const cols = await page.locator("[data-testid^=prayer-]:not([data-testid=prayer-next])").allInnerTexts();
      expect(cols.join("|")).toContain("Fajr\n03:58");
      expect(await page.getByTestId("prayer-isha").innerText()).toBe("Isha\n19:10");
      expect(await page.getByTestId("prayer-next").innerText()).toBe("Asr");
      await expect.poll(() => page.getByTestId("prayer-temp").innerText()).toBe("28°C");
      await expect.poll(() => page.locator("[data-prayer-view]").innerText()).toContain("Partly cloudy");
      expect(stubs.state.log.some((l) => l.path.startsWith("/v1/calendar/2026/12?latitude=-6.2088&longitude=106.8456&method=20"))).toBe(true);
      await page.waitForTimeout(1200);
      await shot(page, "prayer-noon.png");
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  // The nights show the moon waxing (a crescent five days after the new
  // moon of 9 December), full (24 December) and waning (a crescent before
  // dawn on 6 December).
  it.each([
    ["dawn", "05:25", 0, 0, undefined],
    ["dusk", "17:58", 1, 0, undefined],
    ["night", "21:40", 0, 0, undefined],
    ["night-full-moon", "21:40", 0, 0, "2026-12-24"],
    ["night-waning-moon", "03:20", 0, 0, "2026-12-06"],
    ["rain", "14:10", 63, 2, undefined],
    ["thunderstorm", "20:30", 95, 6, undefined],
  ])("draws the sky at %s", async (name, time, code, mm, day) => {
    stubs.state.weatherCode = code;
    stubs.state.precipitation = mm;
    const { page, errors, close } = await openPrayer(wib(time, day));
    try {
      await expect.poll(() => page.getByTestId("prayer-temp").innerText()).toBe("28°C");
      // let rain build up and a bolt come (the first is due 3-8 s in)
      await page.waitForTimeout(name === "thunderstorm" ? 3400 : 1800);
      if (name === "thunderstorm") {
        for (let i = 0; i < 60; i++) {
          const lit = await page.evaluate(() => {
            const c = document.querySelector<HTMLCanvasElement>("[data-sky=back]")!;
            const d = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
            let white = 0;
            for (let j = 0; j < d.length; j += 4) if (d[j] > 240 && d[j + 1] > 240 && d[j + 3] > 200) white++;
            return white;
          });
          if (lit > 40) break;
          await page.waitForTimeout(100);
        }
      }
      await shot(page, `prayer-${name}.png`);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it("finds a place after three letters and 400 ms, and shows its times", async () => {
    const { page, close } = await openPrayer(wib("12:30"));
    try {
      await page.getByTestId("prayer-location").click();
      const input = page.getByTestId("locate-search");
      await input.waitFor();
      const before = stubs.state.log.length;
      await input.pressSequentially("Bo", { delay: 30 });
      await page.waitForTimeout(600);
      expect(stubs.state.log.slice(before).filter((l) => l.path.startsWith("/search"))).toHaveLength(0);
      // the rest of the name in one change: keys typed one by one could come
      // more than 400 ms apart on a loaded machine and search "Bogo" too
      await input.fill("Bogor");
      await page.getByRole("button", { name: /^Bogor Jawa Barat/ }).waitFor();
      const searchesSince = () => stubs.state.log.slice(before).filter((l) => l.path.startsWith("/search"));
      await expect.poll(() => searchesSince().map((l) => new URL(l.path, "http://x").searchParams.get("q"))).toEqual(["Bogor", "Bogor"]);
      // Their spacing (one a second, counted where they are sent) is kept by
      // the page test "searches Indonesia, then worldwide a second later":
      // here they arrive through the worker and loopback, which may deliver
      // the first a little later than the second (945 ms apart once).
      await shot(page, "prayer-locate.png");
      await page.getByRole("button", { name: /^Bogor Jawa Barat/ }).click();
      await page.waitForSelector("[data-prayer-view]");
      await expect.poll(() => city(page)).toBe("Bogor");
      await expect.poll(async () => JSON.parse((await page.evaluate(() => localStorage.getItem("tarnel.location.history"))) ?? "[{}]")[0].name).toBe("Bogor");
    } finally {
      await close();
    }
  });

  it("shows the estimate while the calendar fails and switches when it answers", async () => {
    stubs.state.calendar = "fail";
    const other = { ...JAKARTA, lat: -6.3, lng: 106.9, city: "Bekasi" }; // a month not cached by the page
    const { page, errors, close } = await openPrayer(wib("12:30"), other);
    try {
      await expect.poll(() => city(page)).toBe("Bekasi · loading");
      const estimate = await page.getByTestId("prayer-fajr").innerText();
      // until the month arrives the page's own zone applies (UTC here): about 04:0x in Jakarta
      expect(estimate).toMatch(/^Fajr\n2[01]:\d\d$/);
      stubs.state.calendar = "ok";
      await expect.poll(() => city(page), { timeout: 40_000 }).toBe("Bekasi");
      await expect.poll(() => page.getByTestId("prayer-fajr").innerText()).toBe("Fajr\n03:58");
      expect(errors).toEqual([]);
    } finally {
      stubs.state.calendar = "ok";
      await close();
    }
  });
});

describe("the moon's sprite", () => {
  // The lit share of the disc is (1 - cos 2πp) / 2; the light sits on the
  // right while the moon waxes and on the left while it wanes.
  it("lights the share of the disc its phase gives, on the right limb while waxing and the left while waning", async () => {
    const harness = await serveHarness();
    const opened = await openHarness(browser, harness.url("moon"), { viewport: { width: 420, height: 60 }, ready: "[data-moon-ready]" });
    try {
      const phases = [0, 0.1, 0.25, 0.4, 0.5, 0.6, 0.75, 0.9];
      const readings = await opened.page.evaluate(
        (ps) => ps.map((p) => (window as unknown as { readMoon(p: number): MoonReading }).readMoon(p)),
        phases,
      );
      console.log(`moon sprites: ${phases.map((p, i) => `${p}: lit ${readings[i].litShare.toFixed(3)} at x ${readings[i].litCentreX.toFixed(1)}`).join(", ")}`);
      mkdirSync(shots, { recursive: true });
      await opened.page.screenshot({ path: path.join(shots, "moon-phases.png") });
      phases.forEach((p, i) => {
        const { litShare, litCentreX } = readings[i];
        const want = (1 - Math.cos(2 * Math.PI * p)) / 2;
        expect(Math.abs(litShare - want), `phase ${p}: lit ${litShare.toFixed(3)}, want ${want.toFixed(3)}`).toBeLessThan(0.02);
        if (p > 0 && p < 0.5) expect(litCentreX, `phase ${p}`).toBeGreaterThan(0.5);
        if (p > 0.5) expect(litCentreX, `phase ${p}`).toBeLessThan(-0.5);
      });
      // a crescent's light hugs its limb; a gibbous moon's reaches past the centre
      expect(readings[1].litCentreX).toBeGreaterThan(readings[3].litCentreX);
      expect(readings[7].litCentreX).toBeLessThan(readings[5].litCentreX);
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
      await harness.close();
    }
  }, 60_000);
});

// How fast the sky draws and what it costs is measured beside its ruler by
// e2e/skyCost.ts; its spacing of frames is the page test's (skyEngine.test.ts).
describe("the sky", () => {
  it("draws while the view shows, and asks for no frame once the menu is closed", async () => {
    stubs.state.weatherCode = 0;
    stubs.state.precipitation = 0;
    const { page, close } = await openPrayer(wib("12:30"));
    try {
      const engineFrames = () =>
        page.evaluate(() => (document.querySelector("[data-prayer-view]") as unknown as { skyEngine?: { frames: number } }).skyEngine?.frames ?? 0);
      const f0 = await engineFrames();
      await expect.poll(engineFrames).toBeGreaterThan(f0);
      await page.keyboard.press("Escape");
      await page.waitForSelector("[data-menu-home]");
      await page.keyboard.press("Escape");
      await page.waitForFunction(() => !document.querySelector("[data-menu-view]"));
      // the shape's closing motion ends
      await shapeTurnedMini(page);
      await settleShape(page);
      await page.evaluate(COUNT_FRAMES);
      // nothing may ask for a frame: a quiet while, then the count
      await page.waitForTimeout(2000);
      expect(await page.evaluate<number>(FRAMES_COUNTED)).toBe(0);
    } finally {
      await close();
    }
  });
});
