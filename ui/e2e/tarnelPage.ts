// Opens the tarnel page in headless Chromium against the fake shell, served
// by a Vite dev server of the ui folder. Shared by the tarnel's browser
// checks and its CPU measurement.
import { fileURLToPath } from "node:url";
import path from "node:path";
import { createServer, type ViteDevServer } from "vite";
import { chromium, type Browser, type Page } from "playwright-core";
import { installFakeShell } from "../src/bridge/fakeShell";

export const UI_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

export interface TarnelSession {
  server: ViteDevServer;
  browser: Browser;
  url: string;
  close(): Promise<void>;
}

export async function startTarnelSession(): Promise<TarnelSession> {
  const server = await createServer({
    root: UI_ROOT,
    configFile: path.join(UI_ROOT, "vite.config.ts"),
    logLevel: "error",
    server: { port: 0, host: "127.0.0.1", hmr: false },
  });
  await server.listen();
  const address = server.httpServer?.address();
  if (!address || typeof address === "string") throw new Error("dev server has no port");
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox"],
  });
  return {
    server,
    browser,
    url: `http://127.0.0.1:${address.port}/`,
    async close() {
      await browser.close();
      await server.close();
    },
  };
}

// A page in the `main` window's size with the fake shell holding `settings`.
export async function openTarnel(
  session: TarnelSession,
  settings: Record<string, unknown> = {},
  size = { width: 600, height: 90 },
): Promise<Page> {
  const page = await session.browser.newPage({ viewport: size, deviceScaleFactor: 1 });
  await page.addInitScript({
    content: `(${installFakeShell.toString()})(${JSON.stringify({ settings, lenient: true })});`,
  });
  await page.goto(session.url);
  await page.waitForSelector("[data-tarnel-content]");
  await page.waitForFunction(() => window.__TARNEL_FAKE__!.callsOf("settings_get").length > 0);
  return page;
}

// Sends a native event once the page listens to it.
export async function emitToPage(page: Page, event: string, payload: unknown): Promise<void> {
  await page.waitForFunction((e) => window.__TARNEL_FAKE__!.subscriptions().includes(e), event);
  await page.evaluate(([e, p]) => window.__TARNEL_FAKE__!.emit(e as string, p), [event, payload] as const);
}

// Waits until the reported hit rectangles have stayed the same for `quietMs`.
export async function settle(page: Page, quietMs = 400): Promise<unknown> {
  let last = "";
  let since = Date.now();
  for (;;) {
    const now = await page.evaluate(() => JSON.stringify(window.__TARNEL_FAKE__!.callsOf("tarnel_set_hit_rects").at(-1)));
    if (now !== last) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= quietMs) {
      return JSON.parse(last ?? "null");
    }
    await page.waitForTimeout(50);
  }
}
