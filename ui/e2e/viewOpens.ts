// Measures how long the quick menu and its calendar take to open in the real
// executable, the first time after start and the times after, on the page's
// own clock: from the pointer press to the frame in which the view first
// shows ("render") and to the frame in which the shape has reached the view's
// size ("open"). Each start is run two ways in turn: the first click 0.5 s
// after the window's first frame ("early"), and once the page has been idle
// for 5 s ("idle"); the later opens of the same start are the ruler. A
// measurement, not a test: it prints every open, each start's first open
// less the median of its later ones, then the medians of the first and of
// the later opens.
// GAPS=1 also prints, for each open, the frames that came over 50 ms after
// the one before ("ms after the press:gap@shape width") and the stretches in
// which the page's main thread ran no timer for over 40 ms ("start+length");
// TARNEL_MENU_THEME picks the menu's look ("glass" unless told).
//   TARNEL_BUILD_DIR=$PWD/../build/release [COMPOSITING=1] [GAPS=1] npx jiti e2e/viewOpens.ts [starts] [opens]
import { loadavg } from "node:os";
import { centreOf, clickOn, sleep, TARNEL_WIDTH, xdotool } from "./helpers";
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
const FIRST_FRAME = "(performance.getEntriesByName('main-first-frame', 'mark')[0]?.startTime ?? -1)";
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
    const frame = performance.getEntriesByName("main-first-frame", "mark")[0];
    const afterFirstFrame = frame ? Math.round(t0 - frame.startTime) : -1;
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
        window.__opens.push({ render: Math.round(render), open: Math.round(now - t0), afterFirstFrame, gaps: gaps.join(" ") });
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

// `at`: the element to click, or null for a press where the pointer rests.
async function timedClick(app: NativeApp, at: string | null, view: string, size: { w: number; h: number }) {
  const before = await app.evaluate<number>("main", "window.__opens.length");
  await app.evaluate("main", `(window.__expect = ${JSON.stringify({ view, ...size })}, true)`);
  if (at !== null) await clickOn(app, at);
  else await xdotool(app, "click", "1");
  await app.waitFor("main", `window.__opens.length > ${before}`, true);
  return app.evaluate<Timing>("main", "window.__opens.at(-1)");
}

interface Timing {
  render: number;
  open: number;
  afterFirstFrame: number; // ms from the window's first frame to the press
}

interface Open {
  menu: Timing;
  calendar: Timing;
}

type Way = "early" | "idle";

async function oneStart(way: Way): Promise<Open[]> {
  const app = await startNative(exe!, SETTINGS, DESKTOP);
  try {
    // The early press: the pointer rests on the shape from its start, and
    // the press comes 0.5 s after the first frame.
    if (way === "early") {
      await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true, 60_000);
      const [x, y] = await centreOf(app, "[data-tarnel-content]");
      await xdotool(app, "mousemove", String(x), String(y));
    }
    await app.waitFor("main", `${FIRST_FRAME} >= 0`, true, 60_000);
    await app.evaluate("main", PROBE);
    if (process.env.GAPS) await app.evaluate("main", "(window.__tasks = true)");
    let early = false;
    if (way === "early") {
      await app.waitForWindow("main", (w) => !w.ignoreCursor);
      const left = await app.evaluate<number>("main", `500 - (performance.now() - ${FIRST_FRAME})`);
      if (left > 0) await sleep(left);
      early = true;
    } else await sleep(5000);
    const out: Open[] = [];
    for (let i = 0; i < opens; i++) {
      if (i > 0) await sleep(1000);
      const menu = await timedClick(app, i === 0 && early ? null : "[data-tarnel-content]", "[data-menu-home]", MENU);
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
  const runs: Record<Way, Open[][]> = { early: [], idle: [] };
  for (let s = 0; s < starts; s++) {
    for (const label of Object.keys(runs) as Way[]) {
      const got = await oneStart(label);
      runs[label].push(got);
      const show = (o: Open) => `menu ${o.menu.render}/${o.menu.open}, calendar ${o.calendar.render}/${o.calendar.open}`;
      const extra = got[0].menu.open - median(got.slice(1).map((o) => o.menu.open));
      console.error(
        `${label}, start ${s + 1} (render/open ms; first press ${got[0].menu.afterFirstFrame} ms after the first frame), ` +
          `load ${loadavg()[0].toFixed(1)}: ${got.map(show).join("; ")}; first menu open ${extra >= 0 ? "+" : ""}${extra} ms on the later ones`,
      );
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
        `calendar ${m(later, "calendar", "open")} ms (render ${m(later, "calendar", "render")}); ` +
        `each start's first menu open on its later ones: ${all.map((r) => r[0].menu.open - median(r.slice(1).map((o) => o.menu.open))).join(", ")} ms`,
    );
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
