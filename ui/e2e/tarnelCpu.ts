// Measures the page's main-thread time while the tarnel sits still: the
// built page in headless Chromium with the fake shell, read through the
// DevTools performance counters. A measurement, not a test: it prints.
//   node_modules/.bin/jiti e2e/tarnelCpu.ts [seconds]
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
const SONG = { title: "Song", artist: "A", is_playing: true, album_art: "", position_secs: 0, duration_secs: 200 };

async function settle(page: Page, quietMs = 1000): Promise<void> {
  let last = "";
  let since = Date.now();
  while (Date.now() - since < quietMs) {
    const now = await page.evaluate(() => JSON.stringify(window.__TARNEL_FAKE__!.callsOf("tarnel_set_hit_rects").at(-1)));
    if (now !== last) [last, since] = [now, Date.now()];
    await page.waitForTimeout(50);
  }
}

async function measure(page: Page, label: string): Promise<void> {
  const counters = await performanceCounters(page);
  const read = counters.read;
  // count the frames the page asks for, without keeping a loop alive (counted once per page)
  await page.evaluate(COUNT_FRAMES);
  const before = await read();
  await page.waitForTimeout(seconds * 1000);
  const after = await read();
  const frames = await page.evaluate<number>(FRAMES_COUNTED);
  const ms = (k: string) => ((after[k] - before[k]) * 1000).toFixed(1);
  console.log(
    `${label}: over ${seconds} s main-thread tasks ${ms("TaskDuration")} ms (script ${ms("ScriptDuration")} ms, ` +
      `layout ${ms("LayoutDuration")} ms, style ${ms("RecalcStyleDuration")} ms), animation frames ${frames}`,
  );
  await counters.done();
}

async function main() {
  const outDir = await mkdtemp(path.join(tmpdir(), "tarnel-cpu-"));
  await build({ root: UI_ROOT, logLevel: "warn", build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 4096 } });
  const server = await preview({ root: UI_ROOT, logLevel: "warn", build: { outDir }, preview: { port: 0, host: "127.0.0.1" } });
  const url = server.resolvedUrls!.local[0];
  const browser = await launchBrowser();
  try {
    const open = async () => {
      const page = await browser.newPage({ viewport: { width: 600, height: 63 } });
      await page.addInitScript({ content: `(${installFakeShell.toString()})(${JSON.stringify({ lenient: true })});` });
      await page.goto(url);
      await page.waitForSelector("[data-tarnel-content]");
      return page;
    };
    const idle = await open();
    await settle(idle);
    await measure(idle, "idle (mini pill)");
    await idle.close();

    const playing = await open();
    await playing.waitForFunction(() => window.__TARNEL_FAKE__!.subscriptions().includes("spotify-status-update"));
    await playing.evaluate((s) => window.__TARNEL_FAKE__!.emit("spotify-status-update", s), SONG);
    await settle(playing);
    await measure(playing, "compact pill, track playing, no reports");
    // the media loop reports about every 400 ms while a track plays
    await playing.evaluate((s) => {
      let pos = 0;
      setInterval(() => window.__TARNEL_FAKE__!.emit("spotify-status-update", { ...s, position_secs: (pos += 0.4) }), 400);
    }, SONG);
    await measure(playing, "compact pill, media reports every 400 ms");
    // the analyser sends levels at most every 33 ms while the bars show
    await playing.evaluate(() => {
      let k = 0;
      setInterval(() => window.__TARNEL_FAKE__!.emit("audio-spectrum", [0, 1, 2, 3, 4].map((b) => 0.5 + 0.4 * Math.sin(k++ / 7 + b))), 33);
    });
    await measure(playing, "compact pill, reports and spectrum levels every 33 ms");
    await playing.close();

    // nothing playing: the player paused in its mini form
    const paused = await open();
    await paused.waitForFunction(() => window.__TARNEL_FAKE__!.subscriptions().includes("spotify-status-update"));
    await paused.evaluate((s) => window.__TARNEL_FAKE__!.emit("spotify-status-update", { ...s, is_playing: false }), SONG);
    await paused.waitForTimeout(3000);
    await settle(paused);
    await measure(paused, "paused track (mini pill)");
    await paused.close();
  } finally {
    await browser.close();
    await new Promise((r) => server.httpServer.close(r));
    await rm(outDir, { recursive: true, force: true });
  }
}

void main();
