// The glass style sheets in Chromium: which surfaces brighten under the
// pointer in each menu theme and which keep their fill.
import type { Browser, Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { FROSTED_THEME_CSS, GLASS_THEME_CSS, LIQUID_GLASS_CSS } from "../src/shared/glassCss";
import { launchBrowser } from "./browser";

// Every kind of surface, side by side so each can be hovered alone (a
// child's hover also hovers its parent, which is what the menu does too).
const SURFACES = `
<div class="lg-glass" id="plain">
  <div class="lg-glass" id="nested"></div>
  <div class="lg-glass lg-glass-still" id="nested-still"></div>
  <div class="lg-glass lg-glass-lit" id="nested-lit"></div>
</div>
<div class="lg-glass lg-glass-still" id="still">
  <div class="lg-glass" id="still-child"></div>
</div>
<div class="lg-glass lg-glass-press" id="press">
  <div class="lg-glass" id="press-child"></div>
</div>
<div class="lg-glass lg-glass-lit" id="lit"></div>`;

const PAGE = (theme: string) => `<!doctype html><html><head><style>
${LIQUID_GLASS_CSS}${GLASS_THEME_CSS}${FROSTED_THEME_CSS}
body { margin: 0; background: #000; display: flex; flex-wrap: wrap; gap: 8px; padding: 8px; }
.lg-glass { width: 200px; height: 60px; display: flex; gap: 8px; padding: 8px; box-sizing: border-box; }
.lg-glass .lg-glass { width: 40px; height: 40px; }
* { transition: none !important; }
</style></head><body data-menu-theme="${theme}">${SURFACES}</body></html>`;

let browser: Browser;
beforeAll(async () => {
  browser = await launchBrowser();
});
afterAll(async () => {
  await browser?.close();
});

const fill = (page: Page, id: string) =>
  page.$eval(`#${id}`, (el) => {
    const s = getComputedStyle(el);
    return `${s.backgroundImage} ${s.backgroundColor}`;
  });

// id, brightens on hover
const ROWS: Record<string, [string, boolean][]> = {
  frosted: [
    ["plain", true],
    ["nested", true],
    ["lit", true],
    ["nested-lit", true],
    ["still-child", true],
    ["still", false],
    ["nested-still", false],
    ["press", false],
    ["press-child", false],
  ],
  glass: [
    ["plain", true],
    ["nested", true],
    ["still", false],
    ["nested-still", false],
    ["press-child", false],
  ],
};

describe.each(Object.keys(ROWS))("glass surfaces in the %s theme", (theme) => {
  it("brighten on hover unless still or inside a press surface", async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 300 } });
    const page = await context.newPage();
    await page.setContent(PAGE(theme));
    const seen: [string, boolean][] = [];
    for (const [id] of ROWS[theme]) {
      await page.mouse.move(799, 299);
      const rest = await fill(page, id);
      await page.hover(`#${id}`);
      seen.push([id, (await fill(page, id)) !== rest]);
    }
    await context.close();
    expect(seen).toEqual(ROWS[theme]);
  });
});

describe("glass surfaces in the frosted theme", () => {
  it("keep the fill of their place: lit stays light inside glass, still keeps the nested fill", async () => {
    const context = await browser.newContext({ viewport: { width: 800, height: 300 } });
    const page = await context.newPage();
    await page.setContent(PAGE("frosted"));
    await page.mouse.move(799, 299);
    expect(await fill(page, "nested-lit")).toBe(await fill(page, "lit"));
    expect(await fill(page, "nested-still")).toBe(await fill(page, "nested"));
    expect(await fill(page, "press")).toBe("none rgba(255, 255, 255, 0.02)");
    await context.close();
  });
});
