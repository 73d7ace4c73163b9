// Each window label renders its root; only the settings window takes the
// language's text direction; the page frame stays transparent.
import type { Browser } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { documentLanguage, emitToPage, launchBrowser, openPage, type OpenedPage } from "./browser";
import { FETCHED_CHUNKS, ROOT_CHUNKS } from "./helpers";

const TARNEL_ROOT = "main.merrowin-root";
const SETTINGS_ROOT = '[data-window-root="settings"]';
const RADIAL_ROOT = '[data-window-root="radial"]';
const ANY_ROOT = `${TARNEL_ROOT}, ${SETTINGS_ROOT}, ${RADIAL_ROOT}`;

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

async function rootsOf(opened: OpenedPage): Promise<string[]> {
  const { page } = opened;
  await page.waitForSelector(ANY_ROOT, { state: "attached" });
  return page.evaluate(
    ([t, s, r]) => [t, s, r].filter((sel) => document.querySelector(sel) !== null),
    [TARNEL_ROOT, SETTINGS_ROOT, RADIAL_ROOT],
  );
}

async function settingsRead(opened: OpenedPage): Promise<void> {
  await opened.page.waitForFunction(() => window.__TARNEL_FAKE__!.callsOf("settings_get").length > 0);
}

describe("window router", () => {
  it.each([
    ["main", TARNEL_ROOT],
    ["settings", SETTINGS_ROOT],
    ["radial", RADIAL_ROOT],
    ["elsewhere", TARNEL_ROOT],
    [null, TARNEL_ROOT],
  ])("label %s renders %s", async (label, root) => {
    const opened = await openPage(browser, { label });
    try {
      expect(await rootsOf(opened)).toEqual([root]);
      await settingsRead(opened);
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });

  // A window fetches the shared entry and its own root, never another window's.
  it.each([
    ["main", "tarnel"],
    ["settings", "settings-window"],
    ["radial", "radial"],
  ])("label %s fetches only the %s root's code", async (label, own) => {
    const opened = await openPage(browser, { label });
    try {
      await rootsOf(opened);
      const chunks = await opened.page.evaluate<string[]>(FETCHED_CHUNKS);
      expect(chunks.filter((c) => ROOT_CHUNKS.includes(c))).toEqual([own]);
      expect(chunks).toContain("index");
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });

  it("renders the tarnel root when the page runs outside the shell", async () => {
    const opened = await openPage(browser, { shell: false });
    try {
      expect(await rootsOf(opened)).toEqual([TARNEL_ROOT]);
      expect(await documentLanguage(opened.page)).toEqual({ lang: "id", dir: null });
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });
});

describe("language and direction", () => {
  it("is Indonesian until the first settings answer", async () => {
    const opened = await openPage(browser, { label: "settings", settings: { language: "en" }, hold: ["settings_get"] });
    try {
      await rootsOf(opened);
      await settingsRead(opened);
      expect(await documentLanguage(opened.page)).toEqual({ lang: "id", dir: "ltr" });
      await opened.page.evaluate(() => window.__TARNEL_FAKE__!.release("settings_get"));
      await opened.page.waitForFunction(() => document.documentElement.lang === "en");
    } finally {
      await opened.close();
    }
  });

  it("sets right to left in the settings window and follows announcements", async () => {
    const opened = await openPage(browser, { label: "settings", settings: { language: "ar", languageChosen: true } });
    const { page } = opened;
    try {
      await rootsOf(opened);
      await page.waitForFunction(() => document.documentElement.dir === "rtl");
      expect(await documentLanguage(page)).toEqual({ lang: "ar", dir: "rtl" });

      const record = await page.evaluate(() => window.__TARNEL_FAKE__!.settings);
      await emitToPage(page, "settings-changed", { ...record, language: "vi" });
      await page.waitForFunction(() => document.documentElement.dir === "ltr");
      expect(await documentLanguage(page)).toEqual({ lang: "vi", dir: "ltr" });
    } finally {
      await opened.close();
    }
  });

  it.each(["main", "radial"])("never sets a direction in the %s window, even in Arabic", async (label) => {
    const opened = await openPage(browser, { label, settings: { language: "ar" } });
    try {
      await rootsOf(opened);
      await opened.page.waitForFunction(() => document.documentElement.lang === "ar");
      expect(await documentLanguage(opened.page)).toEqual({ lang: "ar", dir: null });
    } finally {
      await opened.close();
    }
  });
});

describe("page frame", () => {
  it("fills the window with a transparent page that only an important inline style repaints", async () => {
    const opened = await openPage(browser, { label: "main" });
    const { page } = opened;
    try {
      await rootsOf(opened);
      const frame = await page.evaluate(() => {
        const look = (el: Element) => {
          const cs = getComputedStyle(el);
          return [cs.backgroundColor, cs.width, cs.height, cs.margin, cs.overflow].join(" ");
        };
        const els = [document.documentElement, document.body, document.getElementById("root")!];
        const before = els.map(look);
        document.body.style.background = "red";
        const plainInline = getComputedStyle(document.body).backgroundColor;
        document.body.style.setProperty("background", "red", "important");
        const importantInline = getComputedStyle(document.body).backgroundColor;
        return {
          before,
          plainInline,
          importantInline,
          userSelect: getComputedStyle(document.body).userSelect,
          colorScheme: getComputedStyle(document.documentElement).colorScheme,
        };
      });
      expect(frame.before).toEqual(Array(3).fill("rgba(0, 0, 0, 0) 600px 400px 0px hidden"));
      expect(frame.plainInline).toBe("rgba(0, 0, 0, 0)");
      expect(frame.importantInline).toBe("rgb(255, 0, 0)");
      expect(frame.userSelect).toBe("none");
      expect(frame.colorScheme).toBe("dark");
    } finally {
      await opened.close();
    }
  });
});
