// Measures how long the quick menu and its calendar take to open in the real
// executable, the first time after start and the times after, on the page's
// own clock: from the pointer press to the frame in which the view first
// shows ("render") and to the frame in which the shape has reached the view's
// size ("open"). Each start is run three ways in turn: as the tarnel starts
// (the sounds loaded and the views rehearsed at idle before the first open);
// with the rehearsal stopped by a press at start, the ruler of the same
// build: the first opens as they were without it; and stopped so but with
// the engine's audio started by a context of the probe's own, to tell what
// of the first open's extra is the audio's start and what the views' first
// drawing. A measurement, not a test: it prints
// every open, then the medians of the first and of the later opens.
// GAPS=1 also prints, for each open, the frames that came over 50 ms after
// the one before ("ms after the press:gap@shape width") and the stretches in
// which the page's main thread ran no timer for over 40 ms ("start+length");
// TARNEL_MENU_THEME picks the menu's look ("glass" unless told).
//   TARNEL_BUILD_DIR=$PWD/../build/release [COMPOSITING=1] [GAPS=1] npx jiti e2e/viewOpens.ts [starts] [opens]
import { loadavg } from "node:os";
import { clickOn, sleep, TARNEL_WIDTH, xdotool } from "./helpers";
import { nativeExecutable, startNative, type NativeApp } from "./native";

const starts = Number(process.argv[2] ?? 3);
const opens = Number(process.argv[3] ?? 4);
const exe = nativeExecutable();
if (!exe) throw new Error("TARNEL_BUILD_DIR names no build");
const SETTINGS = { tarnelEnabled: true, languageChosen: true, language: "en", menuTheme: process.env.TARNEL_MENU_THEME ?? "glass" };
// COMPOSITING=1: as on a user's desktop, with a window manager, a
// compositing manager and WebKit's compositing.
const DESKTOP = process.env.COMPOSITING === "1" ? { compositing: true, compositor: true, windowManager: true } : {};
const MENU = { w: 384, h: 320 };
const CALENDAR = { w: 394, h: 212 };
const REHEARSED = "performance.getEntriesByName('views-rehearsed', 'mark').length > 0";
const median = (xs: number[]) => Math.round([...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)]);

// On each press: the frame in which `view` first shows and the frame in
// which the shape has the view's size, in ms after the press.
const PROBE = `(() => {
  window.__opens = [];
  window.__expect = null;
  addEventListener("pointerdown", () => {
    const want = window.__expect;
    if (!want) return;
    const t0 = performance.now();
    let render = -1;
    let last = t0;
    const gaps = [];
    const look = () => {
      const now = performance.now();
      if (now - last > 50) gaps.push(Math.round(now - t0) + ":" + Math.round(now - last) + "@" + Math.round(document.querySelector("[data-tarnel-content]").getBoundingClientRect().width));
      last = now;
      if (render < 0 && document.querySelector(want.view)) render = now - t0;
      const r = document.querySelector("[data-tarnel-content]").getBoundingClientRect();
      if (render >= 0 && Math.round(r.width) === want.w && Math.round(r.height) === want.h) {
        window.__opens.push({ render: Math.round(render), open: Math.round(now - t0), gaps: gaps.join(" ") });
        return;
      }
      if (now - t0 < 10000) requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
    if (window.__tasks) {
      const busy = [];
      let prev = t0;
      const tick = () => {
        const now = performance.now();
        if (now - prev > 40) busy.push(Math.round(prev - t0) + "+" + Math.round(now - prev));
        prev = now;
        if (now - t0 < 2500) setTimeout(tick, 0); else console.log("busy", busy.join(" ")), (window.__busy = busy.join(" "));
      };
      setTimeout(tick, 0);
    }
  }, { capture: true });
  return true;
})()`;

async function timedClick(app: NativeApp, selector: string, view: string, size: { w: number; h: number }) {
  const before = await app.evaluate<number>("main", "window.__opens.length");
  await app.evaluate("main", `(window.__expect = ${JSON.stringify({ view, ...size })}, true)`);
  await clickOn(app, selector);
  await app.waitFor("main", `window.__opens.length > ${before}`, true);
  return app.evaluate<{ render: number; open: number }>("main", "window.__opens.at(-1)");
}

interface Open {
  menu: { render: number; open: number };
  calendar: { render: number; open: number };
}

type Way = "rehearsed" | "not rehearsed" | "audio only";

async function oneStart(way: Way): Promise<Open[]> {
  const rehearse = way === "rehearsed";
  const app = await startNative(exe!, SETTINGS, DESKTOP);
  try {
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true, 60_000);
    // Without the rehearsal: a press on the page as soon as it runs stops it.
    if (!rehearse) await app.evaluate("main", "(dispatchEvent(new PointerEvent('pointerdown')), true)");
    if (way === "audio only") await app.evaluate("main", "(window.__audio = new AudioContext(), window.__audio.suspend().then(() => true))");
    await app.waitFor("main", TARNEL_WIDTH, 60);
    if (rehearse) await app.waitFor("main", REHEARSED, true, 60_000);
    else await sleep(4000); // as long as a rehearsal takes here
    await app.evaluate("main", PROBE);
    if (process.env.GAPS) await app.evaluate("main", "(window.__tasks = true)");
    const out: Open[] = [];
    for (let i = 0; i < opens; i++) {
      await sleep(1000);
      const menu = await timedClick(app, "[data-tarnel-content]", "[data-menu-home]", MENU);
      await sleep(500);
      const calendar = await timedClick(app, '[data-menu-home] button[aria-label^="Calendar"]', "[data-menu-view='calendar']", CALENDAR);
      await sleep(500);
      if (process.env.GAPS) console.error(JSON.stringify({ menu, calendar }), await app.evaluate("main", "window.__busy"));
      // back home, then closed
      await xdotool(app, "key", "Escape");
      await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
      await xdotool(app, "key", "Escape");
      await app.waitFor("main", TARNEL_WIDTH, 60);
      out.push({ menu, calendar });
    }
    return out;
  } finally {
    await app.close();
  }
}

async function main() {
  const runs: Record<Way, Open[][]> = { rehearsed: [], "not rehearsed": [], "audio only": [] };
  for (let s = 0; s < starts; s++) {
    for (const label of Object.keys(runs) as Way[]) {
      const got = await oneStart(label);
      runs[label].push(got);
      const show = (o: Open) => `menu ${o.menu.render}/${o.menu.open}, calendar ${o.calendar.render}/${o.calendar.open}`;
      console.error(`${label}, start ${s + 1} (render/open ms), load ${loadavg()[0].toFixed(1)}: ${got.map(show).join("; ")}`);
    }
  }
  for (const [label, all] of Object.entries(runs)) {
    const first = all.map((r) => r[0]);
    const later = all.flatMap((r) => r.slice(1));
    const m = (xs: Open[], k: keyof Open, f: "render" | "open") => median(xs.map((o) => o[k][f]));
    console.log(
      `${label}: first open menu ${m(first, "menu", "open")} ms (render ${m(first, "menu", "render")}), ` +
        `calendar ${m(first, "calendar", "open")} ms (render ${m(first, "calendar", "render")}); ` +
        `later opens menu ${m(later, "menu", "open")} ms (render ${m(later, "menu", "render")}), ` +
        `calendar ${m(later, "calendar", "open")} ms (render ${m(later, "calendar", "render")})`,
    );
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
