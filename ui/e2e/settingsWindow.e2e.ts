// The settings window's page in Chromium with the fake shell: the welcome
// picker in every language, every tab in both looks, right to left, and a
// slider drag that saves once. Screenshots go to TARNEL_SHOTS when it is set.
import path from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LANGUAGES } from "../src/settings/languages";
import { DICTIONARIES } from "../src/settings/dictionaries";
import { documentLanguage, launchBrowser, openPage, type OpenOptions } from "./browser";
import { restingBox } from "./helpers";

const VIEWPORT = { width: 840, height: 580 };
const SHOTS = process.env.TARNEL_SHOTS;

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function shot(page: Page, name: string): Promise<void> {
  if (SHOTS) await page.screenshot({ path: path.join(SHOTS, `${name}.png`) });
}

function openSettings(options: OpenOptions = {}) {
  return openPage(browser, {
    label: "settings",
    viewport: VIEWPORT,
    replies: { tracking_get: { consent: false, installId: "x" }, web_services: { analyticsHost: null, ipGeolocation: "https://ip.example", placeGeocoder: "https://geo.example" } },
    ...options,
  });
}

const saves = (page: Page) => page.evaluate(() => window.__TARNEL_FAKE__!.callsOf("settings_save").length);

describe("welcome screen", () => {
  it.each(LANGUAGES.map((l) => [l.code, l.intl] as const))("greets a %s browser in its language", async (code, locale) => {
    const opened = await openSettings({ locale });
    const { page } = opened;
    try {
      await page.waitForSelector('[data-screen="welcome"]');
      await expect.poll(() => page.textContent("h1")).toBe(DICTIONARIES[code]["welcome.title"]);
      expect(await page.getAttribute(`[data-language="${code}"]`, "aria-checked")).toBe("true");
      expect(await page.title()).toBe(DICTIONARIES[code]["app.title"]);
      expect((await documentLanguage(page)).dir).toBe(code === "ar" ? "rtl" : "ltr");
      await page.waitForTimeout(300);
      await shot(page, `welcome-${code}`);
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });

  it("confirms the preselected language with Enter and opens the settings", async () => {
    const opened = await openSettings({ locale: "es-ES" });
    const { page } = opened;
    try {
      await page.waitForSelector('[data-screen="welcome"]');
      await page.keyboard.press("Enter");
      await page.waitForSelector('[data-screen="settings"]');
      const stored = await page.evaluate(() => window.__TARNEL_FAKE__!.settings);
      expect(stored).toMatchObject({ language: "es", languageChosen: true });
      await expect.poll(() => page.title()).toBe(DICTIONARIES.es["app.title"]);
    } finally {
      await opened.close();
    }
  });
});

describe("settings pages", () => {
  it.each([
    ["dark", "general"],
    ["dark", "appearance"],
    ["dark", "install"],
    ["light", "general"],
    ["light", "appearance"],
    ["light", "install"],
  ] as const)("%s look, %s tab", async (appTheme, tab) => {
    const opened = await openSettings({
      settings: { languageChosen: true, language: "en", appTheme, fileMenuStyle: "radial", style: tab === "appearance" ? "notch" : "pill" },
    });
    const { page } = opened;
    try {
      await page.waitForSelector('[data-screen="settings"]');
      await page.click(`[data-tab="${tab}"]`);
      await page.waitForSelector(`[data-tab-content="${tab}"]`);
      const bg = await page.evaluate(() => getComputedStyle(document.documentElement).backgroundColor);
      expect(bg).toBe(appTheme === "light" ? "rgb(245, 245, 247)" : "rgb(28, 28, 30)");
      expect(await page.evaluate(() => document.documentElement.style.colorScheme)).toBe(appTheme);
      await page.waitForTimeout(400);
      await shot(page, `tab-${tab}-${appTheme}`);
      if (tab !== "install") {
        for (const part of ["middle", "end"] as const) {
          await page.evaluate((p) => {
            const main = document.querySelector("main")!;
            main.scrollTop = p === "end" ? main.scrollHeight : main.scrollHeight / 2 - 200;
          }, part);
          await page.waitForTimeout(200);
          await shot(page, `tab-${tab}-${appTheme}-${part}`);
        }
      }
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });
});

describe("tabs", () => {
  it("opens a tab at its heading wherever the last one was scrolled", async () => {
    const opened = await openSettings({ settings: { languageChosen: true, language: "en" } });
    const { page } = opened;
    const scrolled = () => page.evaluate(() => document.querySelector("main")!.scrollTop);
    try {
      await page.waitForSelector('[data-tab-content="general"]');
      await page.evaluate(() => {
        const main = document.querySelector("main")!;
        main.scrollTop = main.scrollHeight;
      });
      await expect.poll(scrolled).toBeGreaterThan(100);
      for (const tab of ["appearance", "general"]) {
        await page.click(`[data-tab="${tab}"]`);
        await page.waitForSelector(`[data-tab-content="${tab}"]`);
        expect(await scrolled()).toBe(0);
        await page.evaluate(() => {
          const main = document.querySelector("main")!;
          main.scrollTop = main.scrollHeight;
        });
      }
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });
});

describe("sliders", () => {
  async function drag(page: Page, selector: string, fromShare: number, toShare: number, during: () => Promise<void>) {
    const slider = page.locator(selector).first();
    await slider.scrollIntoViewIfNeeded();
    const box = (await restingBox(slider))!; // the tab's entrance and the scroll are over
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width * fromShare, y);
    await page.mouse.down();
    for (let i = 1; i <= 10; i++) await page.mouse.move(box.x + box.width * (fromShare + ((toShare - fromShare) * i) / 10), y);
    await during();
    await page.mouse.up();
  }

  it("saves a size offset once, on release", async () => {
    const opened = await openSettings({ settings: { languageChosen: true, language: "en" } });
    const { page } = opened;
    try {
      await page.waitForSelector('[data-screen="settings"]');
      await page.click('[data-tab="appearance"]');
      const editor = '[data-size-editor="compact"]';
      await drag(page, `${editor} input[type="range"]`, 1 / 3, 0.8, async () => {
        await expect.poll(() => page.locator(`${editor} [data-slider-value]`).first().textContent()).toMatch(/^\+\d+ px$/);
        expect(await saves(page)).toBe(0);
      });
      await expect.poll(() => saves(page)).toBe(1);
      const saved = await page.evaluate(() => window.__TARNEL_FAKE__!.settings.pillCompactWidth as number);
      expect(saved).toBeGreaterThan(20);
      // The preview draws the offset at half scale.
      const preview = page.locator(`${editor} [data-preview-shape]`);
      await expect.poll(() => preview.evaluate((el) => el.getBoundingClientRect().width)).toBe(Math.round(108 + saved * 0.5));
      await page.waitForTimeout(300);
      expect(await saves(page)).toBe(1);
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });

  it("moves every notch preview's shoulders while dragging and saves once", async () => {
    const opened = await openSettings({ settings: { languageChosen: true, language: "en", style: "notch" } });
    const { page } = opened;
    const shoulders = () =>
      page.$$eval('[data-preview="notch"] [data-shoulder="left"]', (els) => els.map((el) => Math.round(el.getBoundingClientRect().height)));
    try {
      await page.waitForSelector('[data-screen="settings"]');
      await page.click('[data-tab="appearance"]');
      // notch card, compact and mini editors: 14 px at 0.8 scale
      await expect.poll(shoulders).toEqual([11, 11, 11]);
      await drag(page, 'input[aria-label="Shoulder width"]', (14 - 8) / 16, 1, async () => {
        await expect.poll(shoulders).toEqual([19, 19, 19]);
        expect(await saves(page)).toBe(0);
      });
      await expect.poll(() => saves(page)).toBe(1);
      expect(await page.evaluate(() => window.__TARNEL_FAKE__!.settings.shoulder)).toBe(24);
      await shot(page, "appearance-notch-shoulder-24");
    } finally {
      await opened.close();
    }
  });
});

describe("right to left", () => {
  it("mirrors the settings pages and the toast for Arabic", async () => {
    const opened = await openSettings({
      settings: { languageChosen: true, language: "ar" },
      failures: { settings_save: "Gagal mengubah auto startup: akses ditolak" },
    });
    const { page } = opened;
    try {
      await page.waitForSelector('[data-screen="settings"]');
      expect(await documentLanguage(page)).toEqual({ lang: "ar", dir: "rtl" });
      expect(await page.textContent("main h1")).toBe(DICTIONARIES.ar["tab.general"]);
      const nav = (await page.locator("nav").boundingBox())!;
      expect(nav.x).toBeGreaterThan(VIEWPORT.width / 2);
      await page.click(`[role="switch"][aria-label="${DICTIONARIES.ar["general.autostart.aria"]}"]`);
      const toast = page.locator("[data-toast]");
      await toast.waitFor();
      // where the toast comes to rest after its entrance
      await expect
        .poll(async () => {
          const box = (await toast.boundingBox())!;
          return [Math.round(box.x), Math.round(VIEWPORT.width - box.x - box.width)];
        })
        .toEqual([32, 232]);
      await shot(page, "general-ar-toast");
      // sliders keep left to right
      await page.click('[data-tab="appearance"]');
      await page.waitForSelector('[data-tab-content="appearance"]');
      expect(await page.locator('input[type="range"]').first().evaluate((el) => getComputedStyle(el).direction)).toBe("ltr");
      await page.waitForTimeout(300);
      await shot(page, "appearance-ar");
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });
});
