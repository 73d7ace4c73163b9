// Measures the tarnel's cost in the real executable while the player shows
// a playing track (a simulated session and a tone, so the page's spectrum
// bars run on live levels), then with the track paused: CPU of the native
// process and of its web processes from /proc, their threads' wake-ups,
// and the animation frames the page asked for. A measurement, not a test:
// it prints. With TARNEL_RULER_DIR (another build, e.g. main's) it runs
// the two executables in turn, `pairs` times, so each pair shares the load.
// TARNEL_PLAYER_SIGNAL replaces the simulated sound (the scenario's "signal"
// record): the default steady tones hold the bars nearly still; loud noise,
// e.g. {"tones":[],"noise":0.6}, keeps every bar moving. The quick menu is
// measured open beside the compact player closed, with the track playing.
// Beside each other: the web processes with the menu open and closed again.
// COMPOSITING=1 runs the executable as on a user's desktop (a window
// manager, a compositing manager and WebKit's compositing), where every
// frame drawn over the menu's glass costs the most.
//   TARNEL_BUILD_DIR=../build/release [TARNEL_RULER_DIR=...] [COMPOSITING=1] node_modules/.bin/jiti e2e/playerCpu.ts [seconds] [pairs]
import { nativeExecutable, startWithScenario } from "./native";
import { children, cpuNs, cpuSince, loadAverage, playingScenario, wakeups, wokeUp } from "./processCost";
import { COUNT_FRAMES, FRAMES_COUNTED } from "./helpers";

const seconds = Number(process.argv[2] ?? 10);
const pairs = Number(process.argv[3] ?? 1);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));


async function main() {
  const exe = nativeExecutable();
  if (!exe) throw new Error("set TARNEL_BUILD_DIR to a build with the executable");
  const ruler = process.env.TARNEL_RULER_DIR ? nativeExecutable({ TARNEL_BUILD_DIR: process.env.TARNEL_RULER_DIR }) : null;
  for (let i = 0; i < pairs; i++) {
    if (ruler) await run(ruler, `ruler ${process.env.TARNEL_RULER_DIR}`);
    await run(exe, process.env.TARNEL_BUILD_DIR!);
  }
}

async function run(exe: string, build: string) {
  console.log(`-- ${build}`);
  const signal = process.env.TARNEL_PLAYER_SIGNAL ? JSON.parse(process.env.TARNEL_PLAYER_SIGNAL) : undefined;
  const desktop = process.env.COMPOSITING === "1" ? { compositing: true, compositor: true, windowManager: true } : {};
  const app = await startWithScenario(exe, { tarnelEnabled: true, languageChosen: true, language: "en" }, playingScenario(signal), desktop);
  try {
    await app.waitFor("main", "!!document.querySelector('[data-compact-player]')", true);
    const pid = app.pid;
    const measure = async (label: string) => {
      await app.evaluate("main", COUNT_FRAMES);
      const kids = children(pid);
      const a0 = cpuNs(pid);
      const webUsed = cpuSince(kids);
      const w0 = new Map(kids.flatMap((c) => [...wakeups(c)]));
      const t0 = process.hrtime.bigint();
      await sleep(seconds * 1000);
      const wall = Number(process.hrtime.bigint() - t0);
      const a = cpuNs(pid) - a0;
      const k = webUsed();
      const w = wokeUp(w0, new Map(kids.flatMap((c) => [...wakeups(c)])));
      const frames = await app.evaluate<number>("main", FRAMES_COUNTED);
      const load = loadAverage();
      const web = (100 * k) / wall;
      console.log(
        `${label}: over ${(wall / 1e9).toFixed(1)} s native ${((100 * a) / wall).toFixed(2)} % of a core, ` +
          `web processes ${((100 * k) / wall).toFixed(2)} %, web wake-ups ${(w / (wall / 1e9)).toFixed(0)}/s, ` +
          `animation frames ${(frames / (wall / 1e9)).toFixed(1)}/s, load ${load}`,
      );
      return web;
    };
    await sleep(3000);
    await measure("compact player, track playing with live spectrum");
    // A right click opens the menu while a track plays; Escape closes it.
    const menu = (open: boolean) =>
      app.evaluate("main", open
        ? "(document.querySelector('[data-tarnel-content]').dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true })), true)"
        : "(dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), true)");
    await menu(true);
    await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    await sleep(3000);
    const open = await measure("quick menu open, track playing");
    await menu(false);
    await app.waitFor("main", "!document.querySelector('[data-menu-home]') && !!document.querySelector('[data-compact-player]')", true);
    await sleep(3000);
    const closed = await measure("quick menu closed again (compact player)");
    console.log(`web processes, quick menu open against closed again: ${open.toFixed(2)} % against ${closed.toFixed(2)} %, ${(open - closed >= 0 ? "+" : "") + (open - closed).toFixed(2)} points`);
    await app.evaluate("main", "(document.querySelector('[data-tarnel-content]').click(), true)");
    await sleep(2000);
    await measure("expanded player, track playing");
    await app.evaluate("main", "(document.querySelector(\"button[aria-label='Pause']\").click(), true)");
    await app.evaluate("main", "(document.body.dispatchEvent(new PointerEvent('pointerdown', { bubbles: true })), true)");
    await sleep(4000);
    await measure("track paused (mini pill)");
  } finally {
    await app.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
