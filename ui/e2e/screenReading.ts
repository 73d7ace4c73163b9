// Reading the real screen of an executable's display: pictures of a region
// once it has come to rest, and WCAG contrast of what they show.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { copyFile, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { onDisplay, shotFile, until, WAIT_MS } from "./helpers";
import { startWithScenario, type NativeApp } from "./native";

const run = promisify(execFile);

// WCAG's relative luminance of an sRGB colour, and the contrast of two.
const channel = (v: number) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4);
export const luminance = ([r, g, b]: number[]) => 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
export const contrast = (a: number, b: number) => (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);

export type Pixels = (x: number, y: number) => number[];
export type Box = [number, number, number, number]; // screen px: left, top, right, bottom (exclusive)

// The brightest pixel's luminance inside a box.
export function brightest(px: Pixels, [l, t, r, b]: Box): number {
  let max = 0;
  for (let y = t; y < b; y++) for (let x = l; x < r; x++) max = Math.max(max, luminance(px(x, y)));
  return max;
}

export function differs(a: Pixels, b: Pixels, [l, t, r, b2]: Box): boolean {
  for (let y = t; y < b2; y++) for (let x = l; x < r; x++) if (a(x, y).some((v, i) => Math.abs(v - b(x, y)[i]) > 24)) return true;
  return false;
}

// The screen inside `region`, as a picture in `file`.
export async function photograph(app: NativeApp, [l, t, r, b]: Box, file: string): Promise<void> {
  await run("/usr/bin/import", ["-window", "root", "-crop", `${r - l}x${b - t}+${l}+${t}`, file], { env: onDisplay(app) });
}

// The screen inside `region` once it has come to rest (two reads alike: the
// compositor draws a moment after the page), as a reader of screen
// positions; a copy is kept as `name`. With `within`, only those boxes need
// hold still (a clock or a chip elsewhere in the region may move on). The
// pixels are read from a private file: the shared screenshot folder may be
// written by another run at the same moment.
export async function restingScreen(app: NativeApp, region: Box, name: string, within?: Box[]): Promise<Pixels> {
  const [l, t, r] = region;
  const dir = await mkdtemp(path.join(tmpdir(), "tarnel-screen-"));
  const file = path.join(dir, "screen.png");
  const read = async () => {
    await photograph(app, region, file);
    const rgb = (await run("/usr/bin/convert", [file, "-depth", "8", "rgb:-"], { encoding: "buffer", maxBuffer: 16 << 20 })).stdout;
    return (x: number, y: number) => {
      const o = ((y - t) * (r - l) + (x - l)) * 3;
      return [rgb[o], rgb[o + 1], rgb[o + 2]];
    };
  };
  const alike = (a: Pixels, b: Pixels) => !(within ?? [region]).some(([bl, bt, br, bb]) => {
    for (let y = bt; y < bb; y++) for (let x = bl; x < br; x++) if (a(x, y).some((v, i) => v !== b(x, y)[i])) return true;
    return false;
  });
  try {
    let last = await read();
    const rest = (await until(
      async () => {
        const now = await read();
        const same = alike(now, last);
        last = now;
        return same ? now : null;
      },
      (v) => v !== null,
    )) as Pixels;
    await copyFile(file, shotFile(name)).catch(() => undefined);
    return rest;
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// The screen inside `region` as `restingScreen` reads it, from a frame drawn
// after everything the page did before the call: the screen shows the page a
// moment later (much later on a loaded machine) and may rest a while on an
// older frame, so a small mark at `at` (screen px, inside `region`, in the
// window whose top left is `origin`) takes a new colour, and the screen is
// read until it shows that colour.
const MARKS = [
  [255, 0, 255],
  [0, 255, 255],
];
let marked = 0;
export async function freshScreen(
  app: NativeApp,
  region: Box,
  name: string,
  [x, y]: [number, number],
  [ox, oy]: [number, number],
  within?: Box[],
  limitMs = 120_000,
): Promise<Pixels> {
  const colour = MARKS[(marked = (marked + 1) % MARKS.length)];
  await app.evaluate(
    "main",
    `(() => {
      let m = document.getElementById("screen-mark");
      if (!m) m = document.body.appendChild(Object.assign(document.createElement("div"), { id: "screen-mark" }));
      m.style.cssText = "position: fixed; left: ${x - ox}px; top: ${y - oy}px; width: 4px; height: 4px; z-index: 2147483647; pointer-events: none; background: rgb(${colour.join(", ")})";
      return true;
    })()`,
  );
  const [mx, my] = [x + 1, y + 1];
  return until(
    () => restingScreen(app, region, name, within && [...within, [mx, my, mx + 2, my + 2]]),
    (p) => p(mx, my).every((v, i) => Math.abs(v - colour[i]) < 8),
    limitMs,
    100,
    `the mark's colour ${colour} on the screen at ${mx}, ${my}`,
  );
}

// A white document with dark lines of text, the kind of window the tarnel sits over.
export function documentPicture(w: number, h: number, file: string, paper = "white", ink = "#222222"): Promise<unknown> {
  const lines = Array.from({ length: 24 }, (_, i) => ["-annotate", `+40+${40 + i * 34}`, `Quarterly report, section ${i + 1}: figures, notes and the plan for the next month.`]).flat();
  return run("convert", ["-size", `${w}x${h}`, `xc:${paper}`, "-fill", ink, "-pointsize", "22", ...lines, file]);
}

// A busy window: dark around the tarnel's place at the top centre, with,
// under its shape, two white columns of text, coloured bands, a red block
// and a dark terminal. Only part of what lies behind the shape is bright,
// and little of what lies around it.
export function busyPicture(w: number, h: number, file: string): Promise<unknown> {
  const c = Math.round(w / 2);
  const rect = (l: number, t: number, r: number, b: number) => ["-draw", `rectangle ${l},${t} ${r},${b}`];
  const column = (x: number) => Array.from({ length: 30 }, (_, i) => ["-annotate", `+${x + 8}+${24 + i * 34}`, "Notes and figures"]).flat();
  const terminal = Array.from({ length: 9 }, (_, i) => ["-annotate", `+${c - 48}+${300 + i * 30}`, `$ make -j3 step ${i}`]).flat();
  return run("convert", [
    "-size", `${w}x${h}`, "xc:#202124",
    "-fill", "#2e7d32", ...rect(0, 300, w - 1, 340),
    "-fill", "#f9a825", ...rect(0, 380, w - 1, 420),
    "-fill", "#1565c0", ...rect(0, 460, w - 1, 500),
    "-fill", "white", ...rect(c - 200, 0, c - 60, h - 1), ...rect(c + 160, 0, c + 260, h - 1),
    "-fill", "#333333", "-pointsize", "16", ...column(c - 200), ...column(c + 160),
    "-fill", "#e53935", ...rect(c, 120, c + 140, 260),
    "-fill", "#0c0c0c", ...rect(c - 60, 280, c + 150, 600),
    "-fill", "#9be29b", ...terminal,
    file,
  ]);
}

// The executable in `look` on a desktop as a user's (a window manager, a
// compositor, WebKit compositing: its backdrop filters differ without), with
// the picture `file` open under the tarnel, once the tarnel is drawn.
export async function startOverDocument(
  exe: string,
  look: string,
  scenario: Record<string, unknown>,
  [w, h]: [number, number],
  file: string,
  title: string,
): Promise<{ app: NativeApp; shown: ChildProcess }> {
  const settings = { tarnelEnabled: true, languageChosen: true, language: "en", menuTheme: look };
  const app = await startWithScenario(exe, settings, scenario, { compositor: true, windowManager: true, compositing: true, screen: `${w}x${h}` });
  const shown = await showDocument(app, file, title);
  await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
  return { app, shown };
}

// Shows a picture as a borderless window filling the screen from its top
// left, under the tarnel, and waits until the window manager has it. Without
// `titled` the window manager is asked to draw no title bar above it (a
// light one would count as bright surroundings beside the tarnel's top), and
// the picture loses its bottom row: openbox takes a focused undecorated
// window that covers the whole monitor for a fullscreen one and stacks it
// above the tarnel's keep-above window (whether it does depends on whether
// the window had its hints before it was focused).
export async function showDocument(app: NativeApp, file: string, title: string, titled = true): Promise<ChildProcess> {
  const env = onDisplay(app);
  let shownFile = file;
  if (!titled) {
    shownFile = `${file}.short.png`;
    await run("convert", [file, "-gravity", "south", "-chop", "0x1", "+repage", shownFile]);
  }
  const shown = spawn("display", ["-geometry", "+0+0", "-borderwidth", "0", "-title", title, shownFile], { env, stdio: "ignore" });
  const ids = await until(() => run("xdotool", ["search", "--name", title], { env }).then((r) => r.stdout.trim(), () => ""), (v) => v !== "");
  if (!titled) await run("python3", ["-c", UNDECORATE, ...ids.split("\n")], { env });
  // framed by the window manager as asked: it tells each side of the frame it drew
  const extents = (id: string) =>
    run("xprop", ["-id", id, "_NET_FRAME_EXTENTS"], { env }).then((r) => r.stdout.match(/= (\d+), (\d+), (\d+), (\d+)/)?.slice(1).map(Number), () => undefined);
  await until(
    () => Promise.all(ids.split("\n").map(extents)),
    (all) => all.some((e) => e !== undefined && (titled || e.every((v) => v === 0))),
    WAIT_MS,
    100,
    `the ${title} window framed by the window manager`,
  );
  return shown;
}

// Sets the Motif hints of the windows named by id to "no decorations", through
// libX11 (the window manager reads them only with their own type, which xprop cannot give).
const UNDECORATE = `import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XChangeProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d: sys.exit("no display")
atom = x.XInternAtom(d, b"_MOTIF_WM_HINTS", 0)
hints = (ctypes.c_long * 5)(2, 0, 0, 0, 0)
for w in sys.argv[1:]:
    x.XChangeProperty(d, int(w), atom, atom, 32, 0, hints, 5)
x.XSync(d, 0)`;
