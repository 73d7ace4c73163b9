// Measures what the status features cost the page: the built page in
// headless Chromium with the fake shell answering the status commands,
// with the quick menu closed (only the notice controller's power poll and
// the charging sound's poll run) and open on its home view (status, radio,
// volume and brightness polls). Main-thread time through the DevTools
// performance counters, and the commands sent. A measurement: it prints.
//   node_modules/.bin/jiti e2e/statusCost.ts [seconds]
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { build, preview } from "vite";
import { installFakeShell } from "../src/bridge/fakeShell";
import { launchBrowser } from "./browser";
import { performanceCounters, COUNT_FRAMES, FRAMES_COUNTED } from "./helpers";

const UI_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const seconds = Number(process.argv[2] ?? 10);
const REPLIES = {
  system_status: { battery: { present: true, percent: 57, charging: false, plugged: false }, net: { down: 0, up: 0 } },
  power_status: { present: true, percent: 57, charging: false, plugged: false },
  system_radios: {
    wifiPresent: true,
    wifiOn: true,
    ssid: "Rumah",
    bluetoothPresent: true,
    bluetoothOn: true,
    bluetoothConnected: ["Mouse"],
    airplane: false,
  },
  system_volume_get: { supported: true, level: 40, muted: false },
  get_display_brightness: { supported: true, level: 70, source: "internal", reason: null },
};

async function measure(page: Page, label: string): Promise<void> {
  const counters = await performanceCounters(page);
  const read = counters.read;
  const calls = () => page.evaluate(() => window.__TARNEL_FAKE__!.calls.map((c) => c.cmd));
  // count the frames the page asks for, without keeping a loop alive
  await page.evaluate(COUNT_FRAMES);
  const callsBefore = (await calls()).length;
  const before = await read();
  await page.waitForTimeout(seconds * 1000);
  const after = await read();
  const sent = (await calls()).slice(callsBefore);
  const frames = await page.evaluate<number>(FRAMES_COUNTED);
  const byCmd: Record<string, number> = {};
  for (const c of sent) if (c !== "tarnel_set_hit_rects") byCmd[c] = (byCmd[c] ?? 0) + 1;
  const ms = (k: string) => ((after[k] - before[k]) * 1000).toFixed(1);
  console.log(
    `${label}: over ${seconds} s main-thread tasks ${ms("TaskDuration")} ms (script ${ms("ScriptDuration")} ms, ` +
      `layout ${ms("LayoutDuration")} ms, style ${ms("RecalcStyleDuration")} ms), animation frames ${frames}; commands ${JSON.stringify(byCmd)}`,
  );
  await counters.done();
}

async function main() {
  const outDir = await mkdtemp(path.join(tmpdir(), "tarnel-status-cost-"));
  await build({ root: UI_ROOT, logLevel: "warn", build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 4096 } });
  const server = await preview({ root: UI_ROOT, logLevel: "warn", build: { outDir }, preview: { port: 0, host: "127.0.0.1" } });
  const url = server.resolvedUrls!.local[0];
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage({ viewport: { width: 600, height: 420 } });
    const opts = { lenient: true, label: "main", settings: { tarnelEnabled: true, tarnelMenu: true }, replies: REPLIES };
    await page.addInitScript({ content: `(${installFakeShell.toString()})(${JSON.stringify(opts)});` });
    await page.goto(url);
    await page.waitForSelector("[data-tarnel-content]");
    await page.waitForTimeout(2000);
    await measure(page, "menu closed");
    await page.locator("[data-tarnel-content]").click();
    await page.waitForSelector("[data-menu-home] [data-status-row]");
    await page.waitForTimeout(3000); // the menu's entrance and the chips' intros are over
    await measure(page, "menu open on its home view");
  } finally {
    await browser.close();
    await new Promise((r) => server.httpServer.close(r));
    await rm(outDir, { recursive: true, force: true });
  }
}

void main();
