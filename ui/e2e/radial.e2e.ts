// The radial ring in Chromium: three, seven and twelve actions in both
// palettes, pictures saved for a look, slices and paging checked in the DOM.
import { mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Browser } from "playwright-core";
import { createServer, type ViteDevServer } from "vite";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { installFakeShell } from "../src/bridge/fakeShell";
import { launchBrowser } from "./browser";

const UI_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const shots = process.env.TARNEL_SHOTS ?? path.join(tmpdir(), "tarnel-shots");

let browser: Browser;
let server: ViteDevServer;
let url: string;
beforeAll(async () => {
  browser = await launchBrowser();
  server = await createServer({
    root: UI_ROOT,
    configFile: path.join(UI_ROOT, "vite.config.ts"),
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
    logLevel: "error",
  });
  await server.listen();
  url = `${server.resolvedUrls!.local[0]}e2e/harness/radial.html`;
});
afterAll(async () => {
  await server?.close();
  await browser?.close();
});

async function open(query = "") {
  const context = await browser.newContext({ viewport: { width: 1020, height: 680 } });
  const page = await context.newPage();
  const errors: Error[] = [];
  page.on("pageerror", (e) => errors.push(e));
  await page.addInitScript({
    content: `(${installFakeShell.toString()})(${JSON.stringify({ lenient: true, label: "radial" })});`,
  });
  await page.goto(url + query);
  await page.waitForSelector("[data-ring='12-dark'] [data-action-id]");
  await page.waitForTimeout(600); // entrance springs and icon masks
  return { page, errors, close: () => context.close() };
}

describe("radial ring", () => {
  it("draws 3, 7 and 12 actions in both palettes, paging only the twelve", async () => {
    const { page, errors, close } = await open();
    mkdirSync(shots, { recursive: true });
    const slices = (ring: string) =>
      page.locator(`[data-ring='${ring}'] g[data-action-id]`).evaluateAll((els) => els.map((e) => e.getAttribute("data-action-id")));
    for (const theme of ["light", "dark"]) {
      expect(await slices(`3-${theme}`)).toHaveLength(3);
      expect(await slices(`7-${theme}`)).toHaveLength(7);
      const twelve = await slices(`12-${theme}`);
      expect(twelve).toHaveLength(7);
      expect(twelve[3]).toBe("__more");
      for (const n of ["3", "7", "12"])
        await page.locator(`[data-ring='${n}-${theme}']`).screenshot({ path: path.join(shots, `radial-${n}-${theme}.png`) });
    }
    // Icons became masks (PNG data URLs), not the pictures' own URLs.
    const masks = () =>
      page
        .locator("[data-ring='3-light'] span[style*='mask']")
        .evaluateAll((els) => els.map((e) => (e as HTMLElement).style.maskImage || (e as HTMLElement).style.webkitMaskImage));
    await expect.poll(async () => (await masks()).length).toBeGreaterThan(0);
    await expect.poll(async () => (await masks()).every((m) => m.includes("data:image/png"))).toBe(true);

    // The paging slice turns the page: the other six actions.
    const first = await slices("12-light");
    await page.locator("[data-ring='12-light'] g[data-action-id='__more']").click();
    const turned = async () => {
      const second = await slices("12-light");
      return { more: second.includes("__more"), kept: second.filter((id) => id !== "__more" && first.includes(id)) };
    };
    await expect.poll(turned).toEqual({ more: true, kept: [] });
    await page.locator("[data-ring='12-light']").screenshot({ path: path.join(shots, "radial-12-light-page2.png") });
    expect(errors).toEqual([]);
    await close();
  });

  it("shows a hovered slice lifted with its centre text", async () => {
    const { page, close } = await open("?hover=trash");
    for (const theme of ["light", "dark"])
      await page.locator(`[data-ring='7-${theme}']`).screenshot({ path: path.join(shots, `radial-7-${theme}-hover.png`) });
    await expect.poll(() => page.locator("[data-ring='7-light']").innerText()).toContain("Hapus");
    await close();
  });
});
