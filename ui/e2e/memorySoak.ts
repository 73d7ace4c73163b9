// The memory of a long day of use: each view opened and closed again and again
// through real pointer input, and the resident memory (VmRSS) of the native
// process and of each web process read after a warm-up and at the end. The
// executable runs as on a user's desktop: a 1920x1080 private X server with
// openbox and xcompmgr, WebKit compositing as it does there, a session bus and
// PulseAudio daemon of its own with mpv playing through its MPRIS plug-in, and
// no scenario. The views: the player, its volume notice, the quick menu, its
// hover labels and tips, and its calendar, notes, prayer, Wi-Fi and Bluetooth
// views, the quick menu over a battery (UPower on a system bus of dbusmock's),
// the settings window, and (soakViews.ts, each bringing what it needs of the
// desktop) the player's lyrics from a stub of the lyrics services, the file
// panel and the crop editor opened by a real drag of files, the charging
// notice raised by UPower on a system bus of dbusmock's, the timer mirrored
// from GNOME Clocks, and the radial ring raised by a drag of files on the
// desktop. With TARNEL_BEFORE_DIR a second build runs the same cycles in the
// same run on a display of its own, one cycle each in turn, so that the load
// of a shared machine falls on both alike (a view's services are shared: each
// build sees the charger and the Clocks timer of the other's cycles). Printed
// per view and build: the memory after the warm-up, every 50 cycles and at the
// end, and the growth (the line through a reading after every cycle) and CPU
// time per cycle after the warm-up, the growth in each half, and the line
// through the lowest reading of every ten cycles. `idle` (music playing,
// nothing touched) reads the memory every `idle seconds / 10` instead, and
// prints them per minute. A measurement, not a test.
//   cd ui && TARNEL_BUILD_DIR=$PWD/../build/release [TARNEL_BEFORE_DIR=<build>] npx jiti e2e/memorySoak.ts [cycles] [warm-up] [views] [idle seconds]
// (200 cycles after a warm-up of 20 unless told; views: all, or a list of
// `player,lyrics,...` from the tables; idle: 600 s unless told; with
// TARNEL_SOAK_READINGS=<file> every reading is also written there; with
// TARNEL_SOAK_INSPECT=1 and NODE_OPTIONS=--experimental-websocket, the page's
// own split of its memory, its elements, the heap's cells by class and the
// updates React's hooks hold unprocessed are read through WebKit's inspector
// after the warm-up and at the end, and with
// TARNEL_SOAK_SNAPSHOTS=<folder> its heap snapshots are kept there.)
import { appendFileSync, readFileSync } from "node:fs";
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { centreOf, clickOn, sleep, until, xdotool } from "./helpers";
import { nativeExecutable, startNative, type NativeApp } from "./native";
import { children, cpuNs, loadAverage } from "./processCost";
import { startRealDesktop, type RealDesktop } from "./realDesktop";
import { closeAll, has, openPlayer, SCREEN, settled, clickAway, type Stage, type View } from "./soakSteps";
import { startBatteryBus } from "./mockSystemBus";
import { MORE_VIEWS } from "./soakViews";
import { classGrowth, freePort, inspectPage, inspectorEnv, type PageMemory } from "./pageInspector";

const cycles = Number(process.argv[2] ?? 200);
const warmup = Number(process.argv[3] ?? 20);
const wanted = process.argv[4] && process.argv[4] !== "all" ? process.argv[4].split(",") : null;
const idleSeconds = Number(process.argv[5] ?? 600);
const run = promisify(execFile);
// every reading after the warm-up, as CSV lines: view,build,cycle,native kB,web kB
const readingsFile = process.env.TARNEL_SOAK_READINGS;
const inspecting = process.env.TARNEL_SOAK_INSPECT === "1";
const snapshots = process.env.TARNEL_SOAK_SNAPSHOTS;

const SETTINGS = { tarnelEnabled: true, languageChosen: true, language: "en" };
const MENU_VIEW = "document.querySelector('[data-menu-view]')?.dataset.menuView ?? null";

async function openMenu(app: NativeApp) {
  await clickOn(app, "[data-tarnel-content]", 3);
  await app.waitFor("main", has("[data-menu-home]"), true);
}

// Escape, as the user closes the menu (a click away leaves it open): a
// view goes back home first, then the menu closes.
async function closeMenu(app: NativeApp) {
  for (let view = await app.evaluate<string | null>("main", MENU_VIEW); view !== null; ) {
    await xdotool(app, "key", "Escape");
    const was = view;
    await app.waitFor("main", `(${MENU_VIEW}) !== ${JSON.stringify(was)}`, true);
    view = await app.evaluate<string | null>("main", MENU_VIEW);
  }
  await settled(app);
}

// A tile of the menu's home, by the start of its name.
const tile = (name: string) => `[data-menu-home] button[aria-label^=${JSON.stringify(name)}]`;

async function menuView(app: NativeApp, name: string, view: string, button = 1) {
  await openMenu(app);
  await settled(app);
  // A click while the menu's tiles still spring in may land beside the tile.
  for (let tries = 1; ; tries++) {
    await clickOn(app, tile(name), button);
    try {
      await app.waitFor("main", MENU_VIEW, view, 5_000);
      break;
    } catch (err) {
      if (tries === 3) throw err;
    }
  }
  await settled(app);
}

const VIEWS: View[] = [
  {
    name: "player",
    async cycle(app) {
      await openPlayer(app);
      await settled(app);
      await closeAll(app);
    },
  },
  {
    name: "volume",
    async cycle(app) {
      await openPlayer(app);
      await clickOn(app, "[data-expanded-player] button[aria-label='Volume']");
      await app.waitFor("main", has("[data-volume-hud]"), true);
      await settled(app);
      await clickAway(app);
      await app.waitFor("main", has("[data-volume-hud], [data-expanded-player]"), false);
      await settled(app);
    },
  },
  {
    name: "menu",
    async cycle(app) {
      await openMenu(app);
      await settled(app);
      await closeMenu(app);
    },
  },
  {
    // The hover labels of the menu's tiles and the page's own tips (the
    // status row's clock), each shown by the real pointer resting on it.
    name: "tips",
    async cycle(app) {
      await openMenu(app);
      await settled(app);
      for (const target of [tile("Wi-Fi"), tile("Calendar"), "[data-menu-home] [data-tip]"]) {
        const [x, y] = await centreOf(app, target);
        await xdotool(app, "mousemove", String(x), String(y));
        await app.waitFor("main", has('[role="tooltip"]'), true);
      }
      await closeMenu(app);
      await app.waitFor("main", has('[role="tooltip"]'), false);
    },
  },
  {
    // The menu on a laptop: its status row draws the battery.
    name: "battery",
    async stage() {
      const bus = await startBatteryBus();
      return { env: { DBUS_SYSTEM_BUS_ADDRESS: bus.address }, close: () => bus.close() };
    },
    async cycle(app) {
      await openMenu(app);
      await app.waitFor("main", has("[data-menu-home] svg[data-bar-width]"), true);
      await settled(app);
      await closeMenu(app);
    },
  },
  ...(
    [
      ["calendar", "Calendar", 1],
      ["notes", "Notes", 1],
      ["prayer", "Prayer Times", 1],
      ["wifi", "Wi-Fi (", 3],
      ["bluetooth", "Bluetooth (", 3],
    ] as const
  ).map(([view, label, button]) => ({
    name: view,
    async cycle(app: NativeApp) {
      await menuView(app, label, view, button);
      await closeMenu(app);
    },
  })),
  {
    name: "settings",
    async cycle(app) {
      // The tray's entry (a status icon has no pointer path under Xvfb) and the window manager's close.
      await app.chooseMenu("tarnel_settings");
      await app.waitForWindow("settings", (w) => w.visible);
      await app.waitFor("settings", "document.readyState", "complete");
      await app.closeWindow("settings");
      await until(() => app.windows(), (ws) => !ws.some((w) => w.label === "settings" && w.visible));
    },
  },
  ...MORE_VIEWS,
];

interface Reading {
  cycle: number;
  native: number; // kB
  web: number[]; // kB, each web process
  cpu: number; // ns, the native process and all its children
}

function rss(pid: number): number {
  try {
    return Number(/^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0);
  } catch {
    return 0; // ended meanwhile
  }
}

function isWebProcess(pid: number): boolean {
  try {
    return readFileSync(`/proc/${pid}/comm`, "utf8").startsWith("WebKitWebProces");
  } catch {
    return false;
  }
}

const read = (app: NativeApp, cycle: number): Reading => ({
  cycle,
  native: rss(app.pid),
  web: children(app.pid).filter(isWebProcess).map(rss),
  cpu: [app.pid, ...children(app.pid)].reduce((s, pid) => s + cpuNs(pid), 0),
});

const mib = (kb: number) => (kb / 1024).toFixed(1);
const show = (r: Reading) => `native ${mib(r.native)}, web ${r.web.map(mib).join(" + ")} MiB`;

const webSum = (r: Reading) => r.web.reduce((s, x) => s + x, 0);

// Growth per cycle (or per minute) from the first reading to the last, in
// kB, of the native process and of the web processes summed; and the last
// against the first, in per cent.
function growth(first: Reading, last: Reading, per: number) {
  return {
    native: (last.native - first.native) / per,
    web: (webSum(last) - webSum(first)) / per,
    nativePct: (100 * (last.native - first.native)) / first.native,
    webPct: (100 * (webSum(last) - webSum(first))) / webSum(first),
    cpuMs: (last.cpu - first.cpu) / 1e6 / per,
  };
}

// The least-squares slope of a reading over the cycles, in kB per cycle.
// The collector frees a view's garbage in bursts, many cycles apart, so two
// readings alone (after the warm-up and at the end) each land anywhere on
// that saw-tooth: the same pair of builds read +0.3 and +1.7 MiB a cycle in
// two runs. A reading every cycle and the line through them do not.
function slope(readings: Reading[], value: (r: Reading) => number): number {
  const n = readings.length;
  const mx = readings.reduce((s, r) => s + r.cycle, 0) / n;
  const my = readings.reduce((s, r) => s + value(r), 0) / n;
  let sxy = 0;
  let sxx = 0;
  for (const r of readings) {
    sxy += (r.cycle - mx) * (value(r) - my);
    sxx += (r.cycle - mx) ** 2;
  }
  return sxx > 0 ? sxy / sxx : 0;
}

// The lowest web reading of a stretch: where the collector last left it.
const floor = (readings: Reading[]) => Math.min(...readings.map(webSum));

// The line through the lowest web reading of every ten cycles: what the
// process keeps, with the garbage the collector has not yet freed (up to a
// few tens of MiB, gone at its next collection) left out of the slope.
const FLOOR_RUN = 10;
function floorSlope(readings: Reading[]): number {
  const lows: Reading[] = [];
  for (let i = 0; i + FLOOR_RUN <= readings.length; i += FLOOR_RUN) {
    const stretch = readings.slice(i, i + FLOOR_RUN);
    lows.push(stretch.reduce((low, r) => (webSum(r) < webSum(low) ? r : low)));
  }
  return lows.length > 1 ? slope(lows, webSum) : 0;
}

interface Build {
  who: string;
  exe: string;
  app?: NativeApp;
  readings: Reading[];
  /** the inspector's port, when the page is inspected */
  port?: number;
  /** what the inspector read after the warm-up */
  inspected?: PageMemory;
}

// A view's stage adds to the settings and the environment of every build.
async function start(build: Build, desktop: RealDesktop, stage: Partial<Stage> = {}) {
  build.app = await startNative(build.exe, { ...SETTINGS, ...stage.settings }, {
    compositor: true,
    windowManager: true,
    screen: `${SCREEN.w}x${SCREEN.h}`,
    compositing: true,
    env: { ...desktop.nativeEnv, ...stage.env, ...(build.port ? inspectorEnv(build.port) : {}) },
  });
  // the player's cover stands for a page that has loaded and heard mpv
  await build.app.waitFor("main", has("[data-compact-player] img"), true, 60_000);
  await settled(build.app);
  build.readings = [];
}

async function soak(view: View, builds: Build[], desktop: RealDesktop) {
  console.log(`\n== ${view.name}: ${warmup} cycles of warm-up, then ${cycles}; load ${loadAverage()}`);
  const stage = await view.stage?.(desktop);
  try {
    await soakWith(view, builds, desktop, stage);
  } finally {
    await stage?.close();
  }
}

// The cycles and readings of a view on every build, its stage up.
async function soakWith(view: View, builds: Build[], desktop: RealDesktop, stage: Stage | undefined) {
  for (const b of builds) await start(b, desktop, stage);
  try {
    for (const b of builds) b.readings.push(read(b.app!, 0));
    for (let i = 1; i <= warmup + cycles; i++) {
      for (const b of builds) {
        await view.cycle(b.app!, desktop).catch((err: unknown) => {
          // what the executable said last tells a page that ended from a step that missed
          const said = b.app!.output().trim().split("\n").slice(-15).join("\n    ");
          throw new Error(`${b.who}, cycle ${i}: ${err instanceof Error ? err.message : String(err)}\n  its last output:\n    ${said}`);
        });
        const at = i - warmup;
        if (at < 0) continue;
        const r = read(b.app!, i);
        b.readings.push(r);
        if (readingsFile) appendFileSync(readingsFile, `${view.name},${b.who},${i},${r.native},${webSum(r)}\n`);
        if (at % 50 === 0 || at === cycles) console.log(`  ${b.who.padEnd(6)} cycle ${String(i).padStart(4)}: ${show(r)}`);
        if (at === 0 || at === cycles) await inspect(b, view.name, at === 0 ? null : { per: cycles, unit: "cycle" });
      }
    }
    for (const b of builds) {
      const after = b.readings.filter((r) => r.cycle >= warmup);
      const g = growth(after[0], after.at(-1)!, cycles);
      const native = slope(after, (r) => r.native);
      const web = slope(after, webSum);
      const kept = floorSlope(after);
      const fifth = Math.max(1, Math.floor(after.length / 5));
      // Growth that slows as the run goes on (an allocator's pages filling)
      // reads lower in the second half; a leak reads the same in both.
      const half = Math.floor(after.length / 2);
      const halves = [after.slice(0, half + 1), after.slice(half)].map((h) => slope(h, webSum).toFixed(1));
      console.log(
        `  ${b.who.padEnd(6)} per cycle after the warm-up, fitted over ${after.length} readings: native ${native.toFixed(1)} kB, web ${web.toFixed(1)} kB, CPU ${g.cpuMs.toFixed(0)} ms ` +
          `(over ${cycles} cycles: native ${((100 * native * cycles) / after[0].native).toFixed(1)} %, web ${((100 * web * cycles) / webSum(after[0])).toFixed(1)} %; ` +
          `web's lowest of every ${FLOOR_RUN} cycles: ${kept.toFixed(1)} kB a cycle, ${((100 * kept * cycles) / floor(after.slice(0, FLOOR_RUN))).toFixed(1)} %; ` +
          `web in the first and second half: ${halves[0]} and ${halves[1]} kB; end to end: web ${g.web.toFixed(1)} kB a cycle; lowest web reading in the first and last fifth: ${mib(floor(after.slice(0, fifth)))} and ${mib(floor(after.slice(-fifth)))} MiB; ` +
          `from the start: ${show(b.readings[0])})`,
      );
    }
  } finally {
    for (const b of builds) await b.app?.close();
  }
}

// The page's own split at the first reading, and at the last its growth per
// `unit` (`per` of them since the first).
function inspected(b: Build, m: PageMemory, last: { per: number; unit: string } | null) {
  const kb = (bytes: number) => (bytes / 1024).toFixed(1);
  const split = Object.entries(m.categories).map(([k, v]) => `${k} ${kb(v)}`).join(", ");
  const held = `${m.pendingUpdates.total} updates held on hook queues (at most ${m.pendingUpdates.most} on one)`;
  console.log(`  ${b.who.padEnd(6)} the page: ${m.elements} elements, ${held}; kB: ${split}`);
  if (!last) b.inspected = m;
  else if (b.inspected) {
    const first = b.inspected;
    const per = Object.entries(m.categories).map(([k, v]) => `${k} ${kb((v - (first.categories[k] ?? 0)) / last.per)}`);
    console.log(`  ${b.who.padEnd(6)} the page per ${last.unit}, kB: ${per.join(", ")}; elements ${m.elements - first.elements}`);
    for (const line of classGrowth(first, m)) console.log(`           ${line}`);
  }
}

// The inspector's reading of a build at a soak's first or last reading.
async function inspect(b: Build, name: string, last: { per: number; unit: string } | null) {
  if (!b.port) return;
  const file = snapshots && `${snapshots}/${name}-${b.who}-${last ? "last" : "first"}.json`;
  inspected(b, await inspectPage(b.port, undefined, file), last);
}

// Music playing and nothing touched: a reading every tenth of the time.
async function idle(builds: Build[], desktop: RealDesktop) {
  console.log(`\n== idle: music playing, nothing touched, ${idleSeconds} s; load ${loadAverage()}`);
  for (const b of builds) await start(b, desktop);
  try {
    await sleep(20_000); // past the start's own settling
    for (let step = 0; step <= 10; step++) {
      if (step > 0) await sleep((idleSeconds * 1000) / 10);
      for (const b of builds) {
        const r = read(b.app!, step);
        b.readings.push(r);
        console.log(`  ${b.who.padEnd(6)} ${String(Math.round((step * idleSeconds) / 10)).padStart(5)} s: ${show(r)}`);
        if (step === 0 || step === 10) await inspect(b, "idle", step === 0 ? null : { per: idleSeconds / 60, unit: "minute" });
      }
    }
    for (const b of builds) {
      const g = growth(b.readings[0], b.readings.at(-1)!, idleSeconds / 60);
      console.log(
        `  ${b.who.padEnd(6)} per minute: native ${g.native.toFixed(1)} kB, web ${g.web.toFixed(1)} kB, CPU ${g.cpuMs.toFixed(0)} ms ` +
          `(native ${g.nativePct.toFixed(1)} %, web ${g.webPct.toFixed(1)} %)`,
      );
    }
  } finally {
    for (const b of builds) await b.app?.close();
  }
}

async function main() {
  const exe = nativeExecutable();
  if (!exe) throw new Error("set TARNEL_BUILD_DIR to a build with the executable");
  const builds: Build[] = [{ who: "build", exe, readings: [] }];
  const before = process.env.TARNEL_BEFORE_DIR;
  if (before) builds.push({ who: "before", exe: nativeExecutable({ TARNEL_BUILD_DIR: before })!, readings: [] });
  if (inspecting) for (const b of builds) b.port = await freePort();
  const names = [...VIEWS.map((v) => v.name), "idle"];
  for (const w of wanted ?? []) if (!names.includes(w)) throw new Error(`no view ${w}; the views are ${names.join(", ")}`);
  const desktop = await startRealDesktop();
  try {
    await run("playerctl", ["-p", "mpv", "loop", "Track"], { env: desktop.env }).catch(() => {});
    for (const view of VIEWS) if (!wanted || wanted.includes(view.name)) await soak(view, builds, desktop);
    if (!wanted || wanted.includes("idle")) await idle(builds, desktop);
  } finally {
    await desktop.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
