// Measures the prayer view's sky, build against build, in interleaved runs:
// in Chromium with the fake shell (sky frames a second, main-thread ms a
// second) and in the real executable under Xvfb (sky frames a second, web
// process % of a core and its thread wake-ups a second), each beside the
// closed menu as its ruler. A measurement, not a test: it prints one line a run.
//   npx jiti e2e/skyCost.ts main=/tmp/main-release ours=../build/release [pairs] [seconds] [scenes]
// Each build folder holds `tarnel` and `page-dist`; scenes from noon, night,
// rain, storm, still (comma separated; all but still by default; still is
// noon with the sky stopped, what the open menu costs besides the sky, its
// frames the page's animation frames); `CHROMIUM_ONLY=1` or
// `NATIVE_ONLY=1` narrows the run; `PERF=file` records the web processes
// with perf while the sky shows (one file per scene); `COMPOSITING=1` runs
// the executable as on a user's desktop, with openbox, xcompmgr and WebKit
// compositing (its canvases on the engine's GL, here Mesa's software one).
import { spawn } from "node:child_process";
import { createReadStream, statSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { loadavg } from "node:os";
import path from "node:path";
import { chromium, type Browser } from "playwright-core";
import { installFakeShell } from "../src/bridge/fakeShell";
import { CHROMIUM_ARGS } from "./browser";
import { startNative } from "./native";
import { cpuNs, wakeups, webProcessIds, wokeUp } from "./processCost";
import { startStubs, stubEnvironment, stubServices } from "./prayerStubs";
import { COUNT_FRAMES, FRAMES_COUNTED, shapeTurnedMini } from "./helpers";

const args = process.argv.slice(2);
const builds = args.filter((a) => a.includes("=")).map((a) => {
  const [label, dir] = a.split("=");
  return { label, dir: path.resolve(dir) };
});
const rest = args.filter((a) => !a.includes("="));
const pairs = Number(rest[0] ?? 3);
const desktopLike = process.env.COMPOSITING === "1";
const seconds = Number(rest[1] ?? 5);
const SCENES = {
  // local solar hour, weather code, precipitation mm
  noon: { hour: 12.5, code: 0, mm: 0 },
  night: { hour: 23, code: 0, mm: 0 },
  rain: { hour: 14, code: 63, mm: 2 },
  storm: { hour: 21, code: 95, mm: 6 },
  still: { hour: 12.5, code: 0, mm: 0 },
} as const;
type Scene = keyof typeof SCENES;
const scenes = (rest[2] ?? "noon,night,rain,storm").split(",") as Scene[];
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const load = () => loadavg().map((l) => l.toFixed(2)).join(" ");

// A place whose solar time is now `hour`, kept by hand so nothing relocates it.
function placeAt(hour: number) {
  const d = new Date();
  const lng = Math.round((hour - d.getUTCHours() - d.getUTCMinutes() / 60) * 15);
  return { lat: 0, lng: ((lng + 540) % 360) - 180, city: "Skyville", address: "Skyville", source: "manual", at: 1 };
}

function serve(root: string): Promise<{ server: Server; url: string }> {
  const server = createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const file = path.join(root, name === "/" ? "index.html" : name);
    if (!file.startsWith(root + path.sep) || !statSync(file, { throwIfNoEntry: false })?.isFile()) return void res.writeHead(404).end();
    const type = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".svg": "image/svg+xml" }[path.extname(file)];
    res.writeHead(200, { "Content-Type": type ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((r) => server.listen(0, "127.0.0.1", () => r({ server, url: `http://127.0.0.1:${(server.address() as AddressInfo).port}/` })));
}

const OPEN_PRAYER = `(async () => {
  const wait = async (f) => { for (let i = 0; i < 200 && !f(); i++) await new Promise((r) => setTimeout(r, 50)); };
  document.querySelector('[data-tarnel-content]').click();
  await wait(() => document.querySelector('[data-menu-home] button[aria-label="Prayer Times"]'));
  await new Promise((r) => setTimeout(r, 600));
  document.querySelector('[data-menu-home] button[aria-label="Prayer Times"]').click();
  await wait(() => document.querySelector('[data-prayer-view]'));
  return !!document.querySelector('[data-prayer-view]');
})()`;
const CLOSE_MENU = `(async () => {
  for (let i = 0; i < 2; i++) {
    window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' }));
    await new Promise((r) => setTimeout(r, 400));
  }
  return !document.querySelector('[data-menu-view]');
})()`;
const SKY_FRAMES = "document.querySelector('[data-prayer-view]').skyEngine.frames";
const STOP_SKY = `(document.querySelector('[data-prayer-view]').skyEngine.stop(), ${COUNT_FRAMES})`;
const framesOf = (scene: Scene) => (scene === "still" ? FRAMES_COUNTED : SKY_FRAMES);

async function chromiumRun(browser: Browser, dir: string, scene: Scene, stubs: Awaited<ReturnType<typeof startStubs>>) {
  const { server, url } = await serve(path.join(dir, "page-dist"));
  const context = await browser.newContext({ viewport: { width: 600, height: 420 } });
  try {
    const s = SCENES[scene];
    stubs.state.weatherCode = s.code;
    stubs.state.precipitation = s.mm;
    stubs.state.calendar = "fail"; // the computed times, for the place's own sun
    const init = { lenient: true, settings: { tarnelEnabled: true, language: "en" }, replies: { web_services: stubServices(stubs.url) } };
    const page = await context.newPage();
    await page.addInitScript({ content: `(${installFakeShell.toString()})(${JSON.stringify(init)});` });
    await page.addInitScript((p) => localStorage.setItem("tarnel.location", JSON.stringify(p)), placeAt(s.hour));
    // Counting from the start: the motion library keeps its own handle on the frame request.
    await page.addInitScript({ content: COUNT_FRAMES });
    await page.goto(url);
    await shapeTurnedMini(page);
    await page.evaluate(OPEN_PRAYER);
    if (scene === "still") await page.evaluate(STOP_SKY);
    await sleep(2000);
    const cdp = await context.newCDPSession(page);
    await cdp.send("Performance.enable");
    const metric = async () => Object.fromEntries((await cdp.send("Performance.getMetrics")).metrics.map((m) => [m.name, m.value]));
    const span = async (body: () => Promise<number>) => {
      const m0 = await metric();
      const p0 = await page.evaluate<number>(FRAMES_COUNTED);
      const v = await body();
      const p1 = await page.evaluate<number>(FRAMES_COUNTED);
      const m1 = await metric();
      const secs = m1.Timestamp - m0.Timestamp;
      return {
        per: v / secs,
        frames: (p1 - p0) / secs,
        ms: ((m1.TaskDuration - m0.TaskDuration) * 1000) / secs,
        layouts: (m1.LayoutCount - m0.LayoutCount) / secs,
        styles: (m1.RecalcStyleCount - m0.RecalcStyleCount) / secs,
      };
    };
    const open = await span(async () => {
      const f0 = await page.evaluate<number>(framesOf(scene));
      await sleep(seconds * 1000);
      return (await page.evaluate<number>(framesOf(scene))) - f0;
    });
    await page.evaluate(CLOSE_MENU);
    await sleep(800);
    await page.evaluate(COUNT_FRAMES);
    const closed = await span(async () => {
      await sleep(Math.min(3, seconds) * 1000);
      return page.evaluate<number>(FRAMES_COUNTED);
    });
    const work = (r: typeof open) => `${r.ms.toFixed(1)} ms/s, ${r.layouts.toFixed(1)} layouts/s, ${r.styles.toFixed(1)} style passes/s`;
    return `${scene === "still" ? "page" : "sky"} ${open.per.toFixed(1)} frames/s, ${open.frames.toFixed(1)} page frames/s, main thread ${work(open)}; closed menu ${closed.per.toFixed(1)} frames/s, ${work(closed)}`;
  } finally {
    await context.close();
    server.close();
  }
}

// CPU time (ns, threads that ended included) and wake-ups by thread of the
// web processes of a run: audio threads come and go, so wake-ups are
// compared over the threads alive at both readings.
function webProcesses(home: string) {
  let ns = 0;
  const wakes = new Map<string, number>();
  for (const pid of webProcessIds(home)) {
    ns += cpuNs(pid);
    for (const [tid, n] of wakeups(pid)) wakes.set(tid, n);
  }
  return { ns, wakes };
}

async function nativeRun(dir: string, scene: Scene, stubs: Awaited<ReturnType<typeof startStubs>>) {
  const s = SCENES[scene];
  stubs.state.weatherCode = s.code;
  stubs.state.precipitation = s.mm;
  stubs.state.calendar = "fail"; // the computed times, for the place's own sun
  const app = await startNative(path.join(dir, "tarnel"), { tarnelEnabled: true, languageChosen: true, language: "en" }, {
    env: stubEnvironment(stubs.url),
    ...(desktopLike ? { compositing: true, compositor: true, windowManager: true } : {}),
  });
  try {
    await app.waitFor("main", "Math.round(document.querySelector('[data-tarnel-content]')?.getBoundingClientRect().width ?? 0)", 60);
    await app.evaluate("main", `(localStorage.setItem("tarnel.location", ${JSON.stringify(JSON.stringify(placeAt(s.hour)))}), true)`);
    await app.evaluate("main", OPEN_PRAYER);
    await app.waitFor("main", "document.querySelector('[data-testid=prayer-temp]')?.innerText", "28°C", 15_000);
    if (scene === "still") await app.evaluate("main", STOP_SKY);
    await sleep(2000);
    const span = async (frames: () => Promise<number>, secs: number) => {
      const f0 = await frames();
      const w0 = webProcesses(app.home);
      const t0 = performance.now();
      await sleep(secs * 1000);
      const w1 = webProcesses(app.home);
      const f1 = await frames();
      const wall = (performance.now() - t0) / 1000;
      return { fps: (f1 - f0) / wall, cpu: (w1.ns - w0.ns) / 1e7 / wall, wakes: wokeUp(w0.wakes, w1.wakes) / wall };
    };
    // PERF=file: a call-graph profile of the web processes while the sky shows
    const perf = process.env.PERF
      ? spawn("perf", ["record", "-g", "-o", `${process.env.PERF}-${scene}`, "-p", webProcessIds(app.home).join(","), "--", "sleep", String(seconds)], { stdio: "ignore" })
      : null;
    const open = await span(() => app.evaluate<number>("main", framesOf(scene)), seconds);
    if (perf) await new Promise((r) => perf.on("exit", r));
    await app.evaluate("main", CLOSE_MENU);
    await sleep(1000);
    await app.evaluate("main", COUNT_FRAMES);
    const closed = await span(() => app.evaluate<number>("main", FRAMES_COUNTED), Math.min(3, seconds));
    return (
      `${scene === "still" ? "page" : "sky"} ${open.fps.toFixed(1)} frames/s, web process ${open.cpu.toFixed(1)} % of a core, ${open.wakes.toFixed(0)} wake-ups/s; ` +
      `closed menu ${closed.fps.toFixed(1)} frames/s, ${closed.cpu.toFixed(1)} %, ${closed.wakes.toFixed(0)} wake-ups/s`
    );
  } finally {
    await app.close();
  }
}

async function main() {
  if (builds.length === 0) throw new Error("name at least one build: label=folder");
  const stubs = await startStubs();
  const browser = process.env.NATIVE_ONLY ? null : await chromium.launch({ executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium", headless: true, args: CHROMIUM_ARGS });
  try {
    for (let p = 1; p <= pairs; p++)
      for (const scene of scenes)
        for (const b of builds) {
          if (browser) console.log(`[${p}] chromium ${scene.padEnd(5)} ${b.label.padEnd(6)} ${await chromiumRun(browser, b.dir, scene, stubs)} (load ${load()})`);
          if (!process.env.CHROMIUM_ONLY) console.log(`[${p}] native   ${scene.padEnd(5)} ${b.label.padEnd(6)} ${await nativeRun(b.dir, scene, stubs)} (load ${load()})`);
        }
  } finally {
    await browser?.close();
    await stubs.close();
  }
}

void main().catch((e) => {
  console.error(e);
  process.exit(1);
});
