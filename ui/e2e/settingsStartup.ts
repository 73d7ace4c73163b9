// Measures how long the settings window of the real executable takes to show
// its first paint, beside its ruler: the tarnel window's own first frame in
// the same run. A first run (the window opens by itself at set-up: the
// tarnel page's start to the welcome's first frame), then `rounds` open
// requests from the tray menu (request to page start, page start to first
// frame and to first contentful paint: each open on standard error, and their
// medians; and how many opens after the first took over twice the fastest).
// A measurement, not a test: it prints one JSON report and writes it to the
// screenshot folder.
//   TARNEL_BUILD_DIR=$PWD/../build/release npx jiti e2e/settingsStartup.ts [rounds]
import { writeFileSync } from "node:fs";
import { loadavg } from "node:os";
import { shotFile, until } from "./helpers";
import { nativeExecutable, startNative, type NativeApp } from "./native";

const rounds = Number(process.argv[2] ?? 7);
const exe = nativeExecutable();
if (!exe) throw new Error("TARNEL_BUILD_DIR names no build");
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const median = (xs: number[]) => Math.round([...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]);

const frameAt = (name: string) =>
  `(() => { const m = performance.getEntriesByName(${JSON.stringify(name)}, "mark")[0]; return m ? [performance.timeOrigin, m.startTime] : null; })()`;

// Where the page's own start went, on its clock: the document's answer (it
// came 500 ms late in the slow opens) and the document's parse.
const PAGE_STEPS = `(() => {
  const nav = performance.getEntriesByType("navigation")[0];
  const at = (v) => (v === undefined ? -1 : Math.round(v));
  return { documentMs: at(nav?.responseEnd), domReadyMs: at(nav?.domContentLoadedEventEnd) };
})()`;

/** A first run: from the tarnel page's start to the welcome's first frame. */
async function firstRun(): Promise<number> {
  const app = await startNative(exe!);
  try {
    await app.waitFor("settings", `!!${frameAt("settings-first-frame")}`, true, 60_000);
    const [origin, frame] = await app.evaluate<[number, number]>("settings", frameAt("settings-first-frame"));
    const mainOrigin = await app.evaluate<number>("main", "performance.timeOrigin");
    return Math.round(origin + frame - mainOrigin);
  } finally {
    await app.close();
  }
}

async function openRequests(): Promise<Record<string, unknown>> {
  const spawnedAt = Date.now();
  // Not a first run, so the window opens only when asked; the tarnel shows.
  const app: NativeApp = await startNative(exe!, { tarnelEnabled: true, languageChosen: false, language: "id" });
  try {
    await app.waitFor("main", `!!${frameAt("main-first-frame")}`, true, 60_000);
    const [mainOrigin, mainFrame] = await app.evaluate<[number, number]>("main", frameAt("main-first-frame"));
    const samples: { request: number; origin: number; frame: number; contentfulPaint: number }[] = [];
    const opens: Record<string, number>[] = [];
    for (let i = 0; i < rounds; i++) {
      if ((await app.windows()).some((w) => w.label === "settings")) {
        await app.closeWindow("settings");
        await until(async () => (await app.windows()).some((w) => w.label === "settings"), (open) => !open, 30_000);
      }
      await sleep(300);
      const request = Date.now();
      await app.chooseMenu("tarnel_settings");
      await app.waitFor("settings", `!!${frameAt("settings-first-frame")} && !!document.querySelector('[data-screen="welcome"]')`, true, 60_000);
      const [origin, frame] = await app.evaluate<[number, number]>("settings", frameAt("settings-first-frame"));
      const fcp = await app.evaluate<number>("settings", "performance.getEntriesByName('first-contentful-paint')[0]?.startTime ?? -1");
      const steps = await app.evaluate<Record<string, number>>("settings", PAGE_STEPS);
      samples.push({ request, origin, frame, contentfulPaint: fcp });
      opens.push({
        requestToFirstFrameMs: Math.round(origin + frame - request),
        requestToPageStartMs: Math.round(origin - request),
        pageStartToFirstFrameMs: Math.round(frame),
        pageStartToContentfulPaintMs: Math.round(fcp),
        ...steps,
      });
    }
    // Every open, not only the medians: a slow open among fast ones hides in a median.
    for (const [i, o] of opens.entries()) console.error(`open ${i + 1}: ${JSON.stringify(o)}`);
    const times = opens.map((o) => o.requestToFirstFrameMs);
    const fastest = Math.min(...times);
    return {
      requestToFirstFrameEveryOpenMs: times,
      // The goal: no open after the first takes over twice the fastest.
      slowOpensAfterTheFirst: times.slice(1).filter((t) => t > 2 * fastest).length,
      settings: {
        requestToFirstFrameMs: median(samples.map((s) => s.origin + s.frame - s.request)),
        requestToPageStartMs: median(samples.map((s) => s.origin - s.request)),
        pageStartToFirstFrameMs: median(samples.map((s) => s.frame)),
        pageStartToContentfulPaintMs: median(samples.map((s) => s.contentfulPaint)),
      },
      // the ruler: the tarnel window's own start in the same run
      main: {
        processStartToPageStartMs: Math.round(mainOrigin - spawnedAt),
        pageStartToFirstFrameMs: Math.round(mainFrame),
      },
      samples,
    };
  } finally {
    await app.close();
  }
}

async function main() {
  const load = loadavg().map((l) => l.toFixed(2)).join(" ");
  const report = { load, firstRunMainStartToWelcomeFirstFrameMs: await firstRun(), ...(await openRequests()) };
  writeFileSync(shotFile("settings-startup.json"), JSON.stringify(report, null, 2));
  console.log(JSON.stringify(report));
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
