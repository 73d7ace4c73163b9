// No trace of an earlier shape: the real executable under Xvfb with openbox
// and xcompmgr, over a window of one plain colour. The quick menu is opened
// and closed again and again; each time the tarnel is back at rest, the
// screen around its resting shape must show what it showed before the first
// open (the plain window, and the shape's own shadow): no line of the menu's
// larger shape may stay behind. With WebKit's compositing, as on a user's
// desktop, in the glass look (the shape's fill fades to black as it shrinks)
// and the black one (the shape alone moves, where a trace was likeliest);
// and without it, as the tests run WebKit and where a driver fails it (each
// frame laid over the last).
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clickOn, steady, until, xdotool } from "./helpers";
import { nativeExecutable, startWithScenario, type NativeApp } from "./native";
import { freshScreen, showDocument, type Box, type Pixels } from "./screenReading";

const exe = nativeExecutable();
const run = promisify(execFile);
const [W, H] = [1280, 720];
const CYCLES = 30;
const LONG_MS = 600_000;
const PLAIN = [143, 176, 208];

const scenario = { monitors: [{ rect: [0, 0, W, H], dpi: 96, primary: true }] };

// Page code: the box of the tarnel's shape.
const content = "(() => { const r = document.querySelector('[data-tarnel-content]').getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; })()";
const menuOpen = "!!document.querySelector('[data-menu-home]')";

describe.skipIf(!exe).each([
  { mode: "with WebKit's compositing", compositing: true, look: "glass" },
  { mode: "with WebKit's compositing", compositing: true, look: "black" },
  { mode: "without WebKit's compositing", compositing: false, look: "glass" },
])("the screen around the resting shape after the menu closed, $mode, in the $look look", ({ compositing, look }) => {
  let app: NativeApp;
  let work: string;
  let shown: { kill(): void } | undefined;

  beforeAll(async () => {
    work = await mkdtemp(path.join(tmpdir(), "tarnel-traces-"));
    const file = path.join(work, "plain.png");
    await run("convert", ["-size", `${W}x${H}`, `xc:rgb(${PLAIN.join(",")})`, file]);
    const settings = { tarnelEnabled: true, languageChosen: true, language: "en", menuTheme: look };
    app = await startWithScenario(exe!, settings, scenario, { compositor: true, windowManager: true, compositing, screen: `${W}x${H}` });
    shown = await showDocument(app, file, "plain window", false);
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
  }, LONG_MS);
  afterAll(async () => {
    shown?.kill();
    await app?.close();
    await rm(work, { recursive: true, force: true });
  });

  // The tarnel at rest: its shape's box on the screen (grown by 2 px for the
  // edge's smoothing) and a picture of the window's whole area, read from a
  // frame drawn after the shape came to rest.
  // With `resting`, the shape must come back to that box first.
  async function atRest(name: string, resting?: number[]): Promise<{ box: number[]; shape: Box; area: Box; screen: Pixels }> {
    if (resting) await until(() => app.evaluate<number[]>("main", content), (b) => JSON.stringify(b) === JSON.stringify(resting));
    const box = await steady(() => app.evaluate<number[]>("main", content), 150);
    const win = await app.waitForWindow("main", (w) => w.height >= box[3]);
    const area: Box = [Math.max(0, win.x), Math.max(0, win.y), Math.min(W, win.x + win.width), Math.min(H, win.y + win.height)];
    const shape: Box = [Math.floor(win.x + box[0]) - 2, Math.floor(win.y + box[1]) - 2, Math.ceil(win.x + box[2]) + 2, Math.ceil(win.y + box[3]) + 2];
    // the mark sits in the window's top left corner, off the shape
    const screen = await freshScreen(app, area, name, [area[0], area[1]], [win.x, win.y], [area]);
    return { box, shape, area, screen };
  }

  // The pixels of `area` outside `shape` (and off the mark) that differ from `before`.
  function changed(before: Pixels, after: Pixels, area: Box, shape: Box): string[] {
    const out: string[] = [];
    const [l, t, r, b] = area;
    for (let y = t; y < b; y++)
      for (let x = l; x < r; x++) {
        if (x >= shape[0] && x < shape[2] && y >= shape[1] && y < shape[3]) continue;
        if (x < l + 6 && y < t + 6) continue; // the mark
        const [p, q] = [before(x, y), after(x, y)];
        if (p.some((v, i) => Math.abs(v - q[i]) > 6)) out.push(`${x},${y}: ${q.join(" ")} (was ${p.join(" ")})`);
      }
    return out;
  }

  it(`keeps no line of the menu's shape through ${CYCLES} opens and closes`, async () => {
    // the pointer away from the shape: no hover drawn on it
    const away = () => xdotool(app, "mousemove", String(W / 2), String(H - 20));
    await away();
    const first = await atRest(`traces-${compositing ? "composited" : "plain"}-${look}-before.png`);
    // what lies around the resting shape is the plain window, not the tarnel's drawing
    expect(first.screen(first.area[0] + 10, first.area[3] - 2)).toEqual(PLAIN);
    const traces: string[] = [];
    for (let i = 0; i < CYCLES; i++) {
      await clickOn(app, "[data-tarnel-content]", 3);
      await app.waitFor("main", menuOpen, true);
      await steady(() => app.evaluate<number[]>("main", content), 150);
      await xdotool(app, "key", "Escape");
      await app.waitFor("main", menuOpen, false);
      await away();
      const now = await atRest(`traces-${compositing ? "composited" : "plain"}-${look}-${i + 1}.png`, first.box);
      const left = changed(first.screen, now.screen, first.area, first.shape);
      if (left.length) traces.push(`after close ${i + 1}: ${left.length} pixels, e.g. ${left.slice(0, 4).join("; ")}`);
    }
    expect(traces).toEqual([]);
  }, LONG_MS);
});
