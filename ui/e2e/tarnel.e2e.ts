// The tarnel's pill, notch and tab in their compact and mini forms, on the
// built page with the fake shell: the reported hit rectangle, black inside
// the shape and transparent around it. The screenshots are kept in
// TARNEL_SHOTS (default: a temporary folder) to be looked at.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { emitToPage, launchBrowser, openPage } from "./browser";
import { ANIMATION_KINDS, shotFile } from "./helpers";

const PLAYING = { title: "Weightless", artist: "Test Band", is_playing: true, album_art: "", position_secs: 1, duration_secs: 200 };

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

// Waits until the reported hit rectangles have stayed the same for `quietMs`.
async function settledRects(page: Page, quietMs = 400): Promise<unknown> {
  let last = "";
  let since = Date.now();
  for (;;) {
    const now = await page.evaluate(() => JSON.stringify(window.__TARNEL_FAKE__!.callsOf("tarnel_set_hit_rects").at(-1) ?? null));
    if (now !== last) [last, since] = [now, Date.now()];
    else if (Date.now() - since >= quietMs) return JSON.parse(last);
    await page.waitForTimeout(50);
  }
}

// RGBA of page pixels, read back from a screenshot with transparency.
function pixels(page: Page, png: Buffer, points: [number, number][]): Promise<number[][]> {
  return page.evaluate(
    async ([data, pts]) => {
      const img = new Image();
      img.src = `data:image/png;base64,${data}`;
      await img.decode();
      const c = document.createElement("canvas");
      [c.width, c.height] = [img.width, img.height];
      const g = c.getContext("2d")!;
      g.drawImage(img, 0, 0);
      return (pts as [number, number][]).map(([x, y]) => [...g.getImageData(x, y, 1, 1).data]);
    },
    [png.toString("base64"), points] as const,
  );
}

describe("tarnel shapes", () => {
  it.each([
    ["pill", "compact", 128, 38, 6],
    ["pill", "mini", 60, 30, 6],
    ["notch", "compact", 128, 38, 0],
    ["notch", "mini", 60, 30, 0],
    ["tab", "compact", 128, 38, 0],
    ["tab", "mini", 60, 30, 0],
  ] as const)("%s %s", async (style, form, width, height, top) => {
    const opened = await openPage(browser, { settings: { style }, viewport: { width: 600, height: 90 } });
    const { page } = opened;
    try {
      // the settings have arrived once the reservation follows the style
      const reserve = Math.ceil(top + 38 + 6);
      await page.waitForFunction((r) => window.__TARNEL_FAKE__!.callsOf("tarnel_set_reserve").at(-1)?.height === r, reserve);
      if (form === "compact") await emitToPage(page, "spotify-status-update", PLAYING);
      const left = 300 - width / 2;
      // a stalled page can pass for a settled one: look again until the rest is the right one
      await expect.poll(() => settledRects(page)).toEqual({ rects: [[left - 2, top - 2, width + 4, height + 4]] });
      // collapsed without offsets every style asks for the same window
      await expect.poll(() => page.evaluate(() => window.__TARNEL_FAKE__!.callsOf("tarnel_set_height").at(-1))).toEqual({ height: 63 });

      const png = await page.screenshot({ path: shotFile(`${style}-${form}.png`), omitBackground: true });
      const [inside, right, below, corner, beside] = await pixels(page, png, [
        [300, top + Math.floor(height / 2)],
        [left + width + 20, top + 10],
        [300, top + height + 8],
        [2, 2],
        [left - 20, top + 2],
      ]);
      expect(inside[3]).toBe(255);
      expect(Math.max(...inside.slice(0, 3))).toBeLessThan(16);
      for (const p of [right, below, corner, beside]) expect(p[3]).toBe(0);
      expect(opened.errors).toEqual([]);
    } finally {
      await opened.close();
    }
  });
});

describe("the page's Web Animations", () => {
  it("are instances of Animation however they start, and let go of their timeline once cancelled", async () => {
    const opened = await openPage(browser);
    try {
      await opened.page.waitForSelector("[data-tarnel-content]");
      expect(await opened.page.evaluate(ANIMATION_KINDS)).toEqual({ animated: true, constructed: true, released: true });
    } finally {
      await opened.close();
    }
  });
});

describe("the page's chunks", () => {
  it("fetch every feature's views after the first frame, with no input", async () => {
    const { page, errors, close } = await openPage(browser, { settings: { tarnelEnabled: true } });
    try {
      const features = ["clock", "files", "media", "status", "widgets"];
      // each on the page's own clock: when its fetch began
      const fetched = () =>
        page.evaluate(() =>
          performance
            .getEntriesByType("resource")
            .filter((e) => e.name.endsWith(".js"))
            .map((e) => ({ file: e.name.slice(e.name.lastIndexOf("/") + 1), start: e.startTime })),
        );
      const missing = async () => {
        const files = await fetched();
        return features.filter((f) => !files.some((c) => c.file.startsWith(`${f}-views-`)));
      };
      await expect.poll(missing).toEqual([]);
      const frame = await page.evaluate(() => performance.getEntriesByName("main-first-frame", "mark")[0]?.startTime ?? null);
      expect(frame).not.toBeNull();
      expect((await fetched()).filter((c) => c.file.includes("-views-") && c.start < frame!)).toEqual([]);
      expect(errors).toEqual([]);
    } finally {
      await close();
    }
  });
});
