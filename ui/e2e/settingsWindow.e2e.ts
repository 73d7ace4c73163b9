// The settings window's page in Chromium with the fake shell: the welcome
// picker in every language, every tab in both looks, right to left, and a
// slider drag that saves once. Screenshots go to TARNEL_SHOTS when it is set.
import path from "node:path";
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { LANGUAGES } from "../src/settings/languages";
import { DICTIONARIES } from "../src/settings/dictionaries";
import { documentLanguage, launchBrowser, openPage, type OpenOptions } from "./browser";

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
