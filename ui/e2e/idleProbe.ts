// What the page does while the tarnel rests: the built page in headless
// Chromium with the fake shell, under reports at the periods the product's
// rules give them (the media loop's "no media" round every 400 ms, the Clock
// watcher's "none" every 300 ms, the backdrop's reading). Prints main-thread
// time per second (DevTools counters), timers and animation frames fired per
// second by the place that scheduled them, React commits and DOM mutations
// per second.
// A measurement, not a test.
//   node_modules/.bin/jiti e2e/idleProbe.ts [seconds]
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import type { Page } from "playwright-core";
import { build, preview } from "vite";
import { installFakeShell } from "../src/bridge/fakeShell";
import { OFFLINE_SERVICES, launchBrowser } from "./browser";
import { performanceCounters } from "./helpers";

const UI_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");
const seconds = Number(process.argv[2] ?? 10);

// A harder load than the native side now sends at rest (the backdrop's
// reading every 1.5 s; media and Clock reports only on change): the rounds
// and readings as the product's rules time them. Every period, the events
// with their payloads.
const REST_REPORTS: [number, [string, unknown][]][] = [
  [400, [
    ["spotify-status-update", { title: "Tidak ada media", artist: "Unknown Artist", is_playing: false, album_art: "", position_secs: 0, duration_secs: 0 }],
    ["media-source-update", { kind: "music", app: "", site: "" }],
    ["media-secondary-update", null],
  ]],
  [300, [["clock-timer-update", { state: "none", timers: [], running: [] }]]],
  [1400, [["tarnel-backdrop", 1]]],
];

const PLAYING = { title: "Song", artist: "A", is_playing: true, album_art: "", position_secs: 42, duration_secs: 200 };
const PAUSED = { title: "Song", artist: "A", is_playing: false, album_art: "", position_secs: 42, duration_secs: 200 };

// Counts every timer and frame callback by the first page frame of the stack
// that scheduled it, and DOM mutations; runs before the page's own script.
const COUNTERS = `(() => {
  const sites = new Map();
  const site = () => {
    const lines = (new Error().stack || "").split("\\n").slice(3);
    const l = lines.find((s) => !s.includes("__probe")) || "?";
    return l.trim().replace(/https?:\\/\\/[^/]+\\//, "");
  };
  const count = (kind, where) => { const k = kind + " " + where; sites.set(k, (sites.get(k) || 0) + 1); };
  const wrap = (name, kind) => {
    const orig = window[name].bind(window);
    window[name] = function __probe(cb, ...rest) {
      if (typeof cb !== "function") return orig(cb, ...rest);
      const where = site();
      return orig(function __probe(...a) { count(kind, where); return cb(...a); }, ...rest);
    };
  };
  wrap("setTimeout", "timeout");
  wrap("setInterval", "interval");
  wrap("requestAnimationFrame", "frame");
  // React reports each commit to a devtools hook when one is present.
  let commits = 0;
  window.__REACT_DEVTOOLS_GLOBAL_HOOK__ = { isDisabled: false, supportsFiber: true, renderers: new Map(),
    inject(r) { this.renderers.set(this.renderers.size + 1, r); return this.renderers.size; },
    onCommitFiberRoot() { commits++; }, onCommitFiberUnmount() {}, onPostCommitFiberRoot() {}, checkDCE() {} };
  let mutations = 0;
  new MutationObserver((l) => { mutations += l.length; }).observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  window.__probe = { reset() { sites.clear(); mutations = 0; commits = 0; }, read() { return { sites: [...sites], mutations, commits }; } };
})();`;

// Opens the quick menu (a right click: a left one opens the player while a
// track plays) and lets its entrance play out.
async function openMenu(page: Page): Promise<void> {
  await page.click("[data-tarnel-content]", { button: "right" });
  await page.waitForSelector("[data-menu-home]");
  await page.waitForTimeout(3000);
}

async function measure(page: Page, label: string): Promise<void> {
  const counters = await performanceCounters(page);
  const read = counters.read;
  await page.evaluate(() => (window as unknown as { __probe: { reset(): void } }).__probe.reset());
  const before = await read();
  await page.waitForTimeout(seconds * 1000);
  const after = await read();
  const got = await page.evaluate(() => (window as unknown as { __probe: { read(): { sites: [string, number][]; mutations: number; commits: number } } }).__probe.read());
  const animations = await page.evaluate(() =>
    document.getAnimations().filter((a) => a.playState === "running").map((a) => (a as CSSAnimation).animationName ?? a.constructor.name),
  );
  const perS = (k: string) => (((after[k] - before[k]) * 1000) / seconds).toFixed(2);
  const kinds = { timeout: 0, interval: 0, frame: 0 } as Record<string, number>;
  for (const [k, n] of got.sites) kinds[k.split(" ")[0]] += n;
  const rate = (n: number) => (n / seconds).toFixed(1);
  console.log(
    `${label}: main thread ${perS("TaskDuration")} ms/s (script ${perS("ScriptDuration")}, layout ${perS("LayoutDuration")}, ` +
      `style ${perS("RecalcStyleDuration")}); per second: timeouts ${rate(kinds.timeout)}, intervals ${rate(kinds.interval)}, ` +
      `frames ${rate(kinds.frame)}, React commits ${rate(got.commits)}, DOM mutations ${rate(got.mutations)}; running animations: ${animations.length ? animations.join(", ") : "none"}`,
  );
  for (const [k, n] of got.sites.sort((a, b) => b[1] - a[1]).slice(0, 8)) console.log(`    ${rate(n)}/s  ${k}`);
  await counters.done();
}

async function main() {
  const outDir = await mkdtemp(path.join(tmpdir(), "tarnel-idle-"));
  await build({ root: UI_ROOT, logLevel: "warn", build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 4096, minify: false } });
  const server = await preview({ root: UI_ROOT, logLevel: "warn", build: { outDir }, preview: { port: 0, host: "127.0.0.1" } });
  const url = server.resolvedUrls!.local[0];
  const browser = await launchBrowser();
  // A fresh page; once it has settled, `reports` start, and the measurement
  // begins after their first round has played out (the backdrop's fade, the
  // paused track's move to the mini form).
  const rest = async (label: string, reports: typeof REST_REPORTS, before?: (page: Page) => Promise<void>) => {
    const page = await browser.newPage({ viewport: { width: 600, height: 63 } });
    const init = { lenient: true, settings: { tarnelEnabled: true, languageChosen: true, language: "en" }, replies: { web_services: OFFLINE_SERVICES } };
    await page.addInitScript({ content: `(${installFakeShell.toString()})(${JSON.stringify(init)});` });
    await page.addInitScript({ content: COUNTERS });
    await page.goto(url);
    await page.waitForSelector("[data-tarnel-content]");
    await page.waitForTimeout(2000);
    await page.evaluate((reports) => {
      for (const [ms, events] of reports) setInterval(() => {
        for (const [e, p] of events) window.__TARNEL_FAKE__!.emit(e, p);
      }, ms);
    }, reports);
    await page.waitForTimeout(reports.length ? 4000 : 0);
    if (before) await before(page);
    await measure(page, label);
    await page.close();
  };
  try {
    await rest("at rest, no reports", []);
    await rest("at rest, the native side's reports with no media", REST_REPORTS);
    await rest("a paused track, its report every 400 ms", [[400, [["spotify-status-update", PAUSED]]], ...REST_REPORTS.slice(1)]);
    const playing = [[400, [["spotify-status-update", PLAYING]]], ...REST_REPORTS.slice(1)] as typeof REST_REPORTS;
    await rest("a playing track, the quick menu closed", playing);
    await rest("a playing track, the quick menu open", playing, openMenu);
  } finally {
    await browser.close();
    await new Promise((r) => server.httpServer.close(r));
    await rm(outDir, { recursive: true, force: true });
  }
}

void main();
