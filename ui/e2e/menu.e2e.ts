// The quick menu in Chromium with the fake shell: it opens from the idle
// tarnel, each tile leads to its view, the calendar of December 2026 in the
// six languages (screenshots), and notes that survive a reload.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { launchBrowser, openPage } from "./browser";
import { labelsCover, ownBackingContrast, pageShot, restingBox, settleShape, shapeTurnedMini } from "./helpers";
import { MENU_TEXT_FACES } from "../src/widgets/menu/textFaces";
import { MENU_GLASS_MAPS } from "../src/widgets/menu/glassMaps";


let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const viewOf = (page: Page) => page.locator("[data-menu-view]").getAttribute("data-menu-view");

async function openMenu(page: Page) {
  await page.waitForSelector("[data-tarnel-content]");
  // the idle shape settles into its mini form first
  await shapeTurnedMini(page);
  await page.locator("[data-tarnel-content]").click();
  await page.waitForSelector("[data-menu-home]");
}

// A window the open menu fits in, with English texts.
const ENGLISH_MENU = { settings: { tarnelEnabled: true, language: "en" }, viewport: { width: 600, height: 420 } };

describe("the quick menu", () => {
  it("shows each tile's hover label over no other text", async () => {
    const { page, errors, close } = await openPage(browser, ENGLISH_MENU);
    try {
      await openMenu(page);
      await settleShape(page);
      const tiles = page.locator("[data-menu-tile]:not([disabled])");
      const away = (await restingBox(page.locator("[data-menu-sliders]")))!;
      const backed: number[] = [];
      const hovers = [...Array(await tiles.count()).keys()].map((i) => ({
        name: String(i),
        show: () => tiles.nth(i).hover(),
        hide: async () => {
          backed.push(await ownBackingContrast(page, '[role="tooltip"]'));
          if (i === 2) await pageShot(page, "menu-tile-label.png");
          await page.mouse.move(away.x + away.width / 2, away.y + away.height / 2);
        },
      }));
      expect(await labelsCover(page, '[role="tooltip"]', "[data-menu-home]", "", hovers)).toEqual({});
      // and each reads by its own backing, over a lit tile as over any
      expect(Math.min(...backed)).toBeGreaterThanOrEqual(4.5);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it("opens from the idle tarnel and each tile leads to its view", async () => {
    const { page, errors, close } = await openPage(browser, ENGLISH_MENU);
    try {
      await openMenu(page);
      await settleShape(page);
      await pageShot(page, "menu-home.png");
      await expect.poll(async () => Math.round((await page.locator("[data-tarnel-content]").boundingBox())!.width)).toBe(384);
      for (const [name, view] of [
        ["Prayer Times", "prayer"],
        ["Calendar", "calendar"],
        ["Timer", "stopwatch"],
        ["Notes", "notes"],
      ]) {
        await page.getByRole("button", { name, exact: true }).click();
        await expect.poll(() => viewOf(page)).toBe(view);
        await settleShape(page);
        await pageShot(page, `menu-${view}.png`);
        await page.keyboard.press("Escape");
        await expect.poll(() => viewOf(page)).toBe("home");
        await page.waitForSelector("[data-menu-home]");
      }
      // the timer's view holds the dial; a right-click on Wi-Fi opens its place
      await page.getByRole("button", { name: "Timer", exact: true }).click();
      await page.waitForSelector("[data-timer-dial]");
      await page.keyboard.press("Escape");
      await page.getByRole("button", { name: /^Wi-Fi \(/ }).click({ button: "right" });
      await expect.poll(() => viewOf(page)).toBe("wifi");
      // dragging the calendar left opens the timer
      await page.keyboard.press("Escape");
      await page.getByRole("button", { name: "Calendar", exact: true }).click();
      await page.waitForSelector("[data-calendar]");
      await settleShape(page);
      const box = (await restingBox(page.locator("[data-menu-viewbox]")))!;
      await page.mouse.move(box.x + 60, box.y + 120);
      await page.mouse.down();
      for (let i = 1; i <= 8; i++) await page.mouse.move(box.x + 60 - 40 * i, box.y + 120);
      await page.mouse.up();
      await expect.poll(() => viewOf(page)).toBe("stopwatch");
      // Escape on home closes the menu
      await page.keyboard.press("Escape");
      await page.waitForSelector("[data-menu-home]");
      await page.keyboard.press("Escape");
      await page.waitForSelector("[data-menu-theme]", { state: "detached" });
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it("keeps notes across a reload", async () => {
    const { page, errors, close } = await openPage(browser, { settings: { tarnelEnabled: true, language: "id" } });
    try {
      await openMenu(page);
      await page.getByRole("button", { name: "Catatan", exact: true }).click();
      const area = page.getByRole("textbox");
      await area.click();
      await page.keyboard.type("beli susu\nbayar listrik");
      await page.reload();
      await openMenu(page);
      await page.getByRole("button", { name: "Catatan", exact: true }).click();
      await expect.poll(() => page.getByRole("textbox").inputValue()).toBe("beli susu\nbayar listrik");
      await settleShape(page);
      await pageShot(page, "menu-notes-reloaded.png");
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});

describe("what the quick menu's first open needs, done after start", () => {
  // Each text's face as the font lookups key it, inside `root`.
  const facesIn = (page: Page, root: string) =>
    page.evaluate((root) => {
      const out = new Set<string>();
      const walk = document.createTreeWalker(document.querySelector(root)!, NodeFilter.SHOW_TEXT);
      for (let n = walk.nextNode(); n; n = walk.nextNode()) {
        if (!n.textContent!.trim()) continue;
        const cs = getComputedStyle(n.parentElement!);
        const tabular = cs.fontVariantNumeric.includes("tabular-nums");
        out.add(JSON.stringify({ size: parseFloat(cs.fontSize), weight: Number(cs.fontWeight), tabular, svg: n.parentElement instanceof SVGElement }));
      }
      return [...out];
    }, root);

  it("the glass maps cover every glass surface of the home view", async () => {
    const { page, errors, close } = await openPage(browser, { ...ENGLISH_MENU, settings: { ...ENGLISH_MENU.settings, menuTheme: "glass" } });
    try {
      await openMenu(page);
      await settleShape(page);
      // each map's filter is named by its width, height, radius and pixel ratio
      await page.waitForFunction(() =>
        [...document.querySelectorAll<HTMLElement>("[data-menu-home] .lg-glass")].every(
          (el) => el.offsetWidth < 8 || el.offsetHeight < 8 || !!el.style.getPropertyValue("--lg-refract"),
        ),
      );
      const made = await page.evaluate(() => [...document.querySelectorAll("filter[id^='lgr-']")].map((f) => f.id));
      const listed = new Set(MENU_GLASS_MAPS.map((m) => `lgr-${m.w}-${m.h}-${m.r}-100`));
      expect(made.filter((id) => !listed.has(id))).toEqual([]);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });

  it("the fonts cover every face the home view and the calendar show", async () => {
    const { page, errors, close } = await openPage(browser, ENGLISH_MENU);
    try {
      await openMenu(page);
      // with a tile's label showing, as it does under the pointer
      await page.locator('[data-menu-home] button[aria-label^="Timer"]').hover();
      await page.waitForSelector('[data-menu-home] [role="tooltip"]');
      const used = await facesIn(page, "[data-menu-home]");
      await page.locator('[data-menu-home] button[aria-label^="Calendar"]').click();
      await page.waitForSelector("[data-menu-view='calendar']");
      used.push(...(await facesIn(page, "[data-menu-view='calendar']")));
      const listed = new Set(
        MENU_TEXT_FACES.map((f) => JSON.stringify({ size: f.size, weight: f.weight, tabular: !!f.tabular, svg: !!f.svg })),
      );
      expect([...new Set(used)].filter((f) => !listed.has(f))).toEqual([]);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});

describe("the Umm al-Qura calendar in Chromium", () => {
  it("gives the same Hijri days as Node", async () => {
    const { page, close } = await openPage(browser, { settings: { tarnelEnabled: true } });
    try {
      const probe = ["2027-01-05", "2027-12-25", "2033-01-03", "2033-12-23", "2026-03-20"];
      const locale = "en-u-ca-islamic-umalqura-nu-latn";
      const opts: Intl.DateTimeFormatOptions = { day: "numeric", month: "numeric", year: "numeric", timeZone: "UTC" };
      const inChromium = await page.evaluate(
        ({ probe, locale, opts }) => {
          const f = new Intl.DateTimeFormat(locale, opts);
          return [f.resolvedOptions().calendar, ...probe.map((d) => f.format(new Date(d + "T12:00:00Z")))];
        },
        { probe, locale, opts },
      );
      const f = new Intl.DateTimeFormat(locale, opts);
      expect(inChromium).toEqual([f.resolvedOptions().calendar, ...probe.map((d) => f.format(new Date(d + "T12:00:00Z")))]);
      expect(inChromium[0]).toBe("islamic-umalqura");
    } finally {
      await close();
    }
  });
});

describe("the calendar of December 2026", () => {
  // The holidays each language shows on a December 2026 day, and the weekday
  // letters' order (Monday first).
  const cases = [
    ["id", "25", "Hari Raya Natal"],
    ["en", "25", "Christmas Day"],
    // No Saudi holiday falls in December 2026; 27 Rajab 1448 is 5 January 2027.
    ["ar", "5", "الإسراء والمعراج"],
    ["es", "8", "Inmaculada Concepción"],
    ["vi", "22", "Ngày thành lập Quân đội Nhân dân Việt Nam"],
    ["fil", "30", "Araw ni Rizal"],
  ] as const;

  it.each(cases)("in %s: Monday first, holidays coloured, the grid left to right", async (language, day, name) => {
    const { page, errors, close } = await openPage(browser, {
      settings: { tarnelEnabled: true, language },
      fixedTime: new Date(2026, 11, 14, 10),
      viewport: { width: 600, height: 320 },
    });
    try {
      await openMenu(page);
      await page.locator("[data-menu-home] [data-menu-tile]").nth(5).click();
      await page.waitForSelector("[data-calendar-grid]");
      await settleShape(page);
      await page.waitForTimeout(300);
      await pageShot(page, `calendar-2026-12-${language}.png`);
      // Monday first: 1 December 2026 is a Tuesday, so one blank leads.
      const first = await page.evaluate(() => {
        const grid = document.querySelector("[data-calendar-grid]")!;
        const cells = [...grid.children];
        const one = grid.querySelector<HTMLElement>('[data-day="1"]')!.getBoundingClientRect();
        const two = grid.querySelector<HTMLElement>('[data-day="2"]')!.getBoundingClientRect();
        return { blanks: cells.findIndex((c) => c.hasAttribute("data-day")), ltr: two.x > one.x };
      });
      expect(first).toEqual({ blanks: 1, ltr: true });
      // Sundays in the day-off colour (6 December 2026 is a Sunday)
      const sunday = await page.locator('[data-day="6"] span').first().evaluate((e) => getComputedStyle(e).color);
      expect(sunday).toBe("rgb(241, 101, 127)");
      if (language === "ar") {
        await page.locator("[data-calendar] button[aria-label]").nth(1).click(); // next month
        await page.waitForSelector("[data-calendar-month]");
      }
      await page.locator(`[data-day="${day}"]`).click();
      await expect.poll(() => page.locator("[data-calendar-day]").innerText()).toContain(name);
      if (language === "ar") await pageShot(page, "calendar-2027-01-ar.png");
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
