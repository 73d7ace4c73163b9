// What the end-to-end files share beside the harnesses themselves
// (native.ts, browser.ts): screenshots kept for a look, real input on the
// executable's private display, waiting on a condition, and the page of
// views (e2e/harness) served by Vite and opened with the fake shell.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync } from "node:fs";
import { copyFile, mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import type { Browser, Locator, Page } from "playwright-core";
import { createServer } from "vite";
import { installFakeShell, type FakeShellOptions } from "../src/bridge/fakeShell";
import { nativeExecutable, WAIT_MS, type NativeApp } from "./native";

const run = promisify(execFile);
const UI_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

export { WAIT_MS };

export const sleep = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

/** Source text of a function, on one line and cut short, to name a wait in its failure. */
export function described(f: (...args: never[]) => unknown, max = 160): string {
  const text = f.toString().replace(/\s+/g, " ");
  return text.length > max ? `${text.slice(0, max)}…` : text;
}

/** A value as a failure shows it: JSON, or the text of an error. */
function shown(v: unknown): string {
  if (v instanceof Error) return `${v.name}: ${v.message}`;
  const json = JSON.stringify(v);
  return json === undefined ? String(v) : json.length > 2000 ? `${json.slice(0, 2000)}…` : json;
}

/**
 * Polls `what` until `ok` holds of its value, which it returns; throws after
 * `timeoutMs` with what it waited for (`about`, else the two functions'
 * source) and the last value it read.
 */
export async function until<T>(
  what: () => T | Promise<T>,
  ok: (v: T) => boolean,
  timeoutMs = WAIT_MS,
  everyMs = 100,
  about?: string,
): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const v = await what();
    if (ok(v)) return v;
    if (Date.now() > deadline) {
      const waited = about ?? `${described(ok)} of ${described(what)}`;
      throw new Error(`waited ${timeoutMs} ms for ${waited}; last read ${shown(v)}`);
    }
    await sleep(everyMs);
  }
}

// --- the measuring scripts ---

/** The page's DevTools performance counters (main-thread times in s, by thread ticks); `done` detaches. */
export async function performanceCounters(page: Page): Promise<{ read(): Promise<Record<string, number>>; done(): Promise<void> }> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send("Performance.enable", { timeDomain: "threadTicks" });
  return {
    async read() {
      const { metrics } = await cdp.send("Performance.getMetrics");
      return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
    },
    done: () => cdp.detach(),
  };
}

/**
 * A script that counts the animation frames a page asks for from now on
 * (read with `FRAMES_COUNTED`): it zeroes the count, and wraps
 * requestAnimationFrame once per page, so a loop is never kept alive by it
 * and calling it again does not count twice. Evaluates to true.
 */
export const COUNT_FRAMES = `(() => { const w = window; w.__frames = 0; if (!w.__counting) { w.__counting = true;
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (cb) => raf((t) => (w.__frames++, cb(t))); } return true; })()`;
export const FRAMES_COUNTED = "window.__frames";

/**
 * Page code: starts an animation each way the page can (`element.animate()`
 * and `new Animation`), reads whether each is `instanceof Animation`, cancels
 * both and reads whether both let go of their timeline.
 */
export const ANIMATION_KINDS = `(async () => {
  const frames = [{ opacity: 1 }, { opacity: 0.5 }];
  const animated = document.body.animate(frames, 10000);
  const constructed = new Animation(new KeyframeEffect(document.body, frames, 10000), document.timeline);
  constructed.play();
  const out = { animated: animated instanceof Animation, constructed: constructed instanceof Animation };
  const cancelled = [animated, constructed].map((a) => new Promise((r) => a.addEventListener("cancel", r, { once: true })));
  animated.cancel();
  constructed.cancel();
  await Promise.all(cancelled);
  return { ...out, released: animated.timeline === null && constructed.timeline === null };
})()`;

// --- screenshots ---

/** Where screenshots are kept to be looked at: TARNEL_SHOTS, else a temporary folder. */
export const SHOTS = process.env.TARNEL_SHOTS ?? path.join(tmpdir(), "tarnel-shots");

/** The path of a screenshot named `name`, its folder made. */
export function shotFile(name: string): string {
  mkdirSync(SHOTS, { recursive: true });
  return path.join(SHOTS, name);
}

/** A screenshot of a browser page, or of the element `selector` names. */
export async function pageShot(page: Page, name: string, selector?: string): Promise<void> {
  const file = shotFile(name);
  await (selector ? page.locator(selector).screenshot({ path: file }) : page.screenshot({ path: file }));
}

/**
 * Waits until `what` reads the same three times running, `everyMs` apart (an
 * entrance or a scroll has come to rest), and returns it; throws after
 * `timeoutMs`. A stall of the page can pass for rest, so a known end value
 * is better polled for itself.
 */
export async function steady<T>(what: () => T | Promise<T>, everyMs = 100, timeoutMs = WAIT_MS): Promise<T> {
  const deadline = Date.now() + timeoutMs;
  let last = JSON.stringify(await what());
  for (let same = 0; ; ) {
    await sleep(everyMs);
    const v = await what();
    const now = JSON.stringify(v);
    same = now === last ? same + 1 : 0;
    if (same === 2) return v;
    if (Date.now() > deadline)
      throw new Error(
        `waited ${timeoutMs} ms for ${described(what)} to read the same three times ${everyMs} ms apart; ` +
          `it never came to rest, last read ${now} after ${last}`,
      );
    last = now;
  }
}

/** Page code: the rectangle of the tarnel's shape, as JSON. */
export const TARNEL_RECT = "JSON.stringify(document.querySelector('[data-tarnel-content]').getBoundingClientRect())";

/** Waits until the tarnel's shape on a browser page is there and no wider than its mini pill. */
export async function shapeTurnedMini(page: Page): Promise<void> {
  await page.waitForFunction(() => (document.querySelector("[data-tarnel-content]")?.getBoundingClientRect().width ?? 99) <= 62);
}

/** Waits until the tarnel's shape on a browser page stops changing size. */
export async function settleShape(page: Page, everyMs = 100): Promise<void> {
  await steady(() => page.evaluate<string>(TARNEL_RECT), everyMs);
}

/**
 * What a hover label covers once it has come to rest: the texts inside
 * `scope` (its own left out) whose boxes its box meets, and the elements
 * `also` names. Each hover label is found by `label` after `show` makes it
 * appear; `hide` makes it go again before the next.
 */
export async function labelsCover(
  page: Page,
  label: string,
  scope: string,
  also: string,
  hovers: { name: string; show(): Promise<void>; hide(): Promise<void> }[],
): Promise<Record<string, string[]>> {
  const covered: Record<string, string[]> = {};
  for (const h of hovers) {
    await h.show();
    await restingBox(page.locator(label));
    const hit = await page.evaluate(
      ([label, scope, also]) => {
        const tip = document.querySelector(label)!;
        const b = tip.getBoundingClientRect();
        const meets = (r: DOMRect) => r.width > 0 && r.height > 0 && r.left < b.right && r.right > b.left && r.top < b.bottom && r.bottom > b.top;
        const out: string[] = [];
        const walk = document.createTreeWalker(document.querySelector(scope)!, NodeFilter.SHOW_TEXT);
        for (let n = walk.nextNode(); n; n = walk.nextNode()) {
          if (!n.textContent!.trim() || tip.contains(n)) continue;
          const range = document.createRange();
          range.selectNodeContents(n);
          if ([...range.getClientRects()].some(meets)) out.push(n.textContent!.trim());
        }
        for (const e of also ? document.querySelectorAll(also) : []) if (meets(e.getBoundingClientRect())) out.push(`<${e.tagName.toLowerCase()}>`);
        return out;
      },
      [label, scope, also] as const,
    );
    if (hit.length > 0) covered[h.name] = hit;
    await h.hide();
    await page.locator(label).waitFor({ state: "detached" });
  }
  return covered;
}

/**
 * The contrast of a label's text to its own background colour laid over
 * white and over black, the worse of the two: a label must read by its own
 * backing alone, whatever lies behind it (a lit, white tile; an engine that
 * draws the glass's backdrop filter clear or not at all).
 */
export function ownBackingContrast(page: Page, selector: string): Promise<number> {
  return page.evaluate((selector) => {
    const style = getComputedStyle(document.querySelector(selector)!);
    const rgba = (c: string) => {
      const [r, g, b, a = 1] = c.match(/[\d.]+/g)!.map(Number);
      return { rgb: [r, g, b], a };
    };
    const lum = (rgb: number[]) =>
      rgb.map((v) => (v / 255 <= 0.04045 ? v / 255 / 12.92 : ((v / 255 + 0.055) / 1.055) ** 2.4)).reduce((s, c, i) => s + c * [0.2126, 0.7152, 0.0722][i], 0);
    const over = (top: { rgb: number[]; a: number }, under: number[]) => top.rgb.map((v, i) => v * top.a + under[i] * (1 - top.a));
    const text = rgba(style.color);
    const backing = rgba(style.backgroundColor);
    return Math.min(
      ...[[255, 255, 255], [0, 0, 0]].map((under) => {
        const behind = over(backing, under);
        const [a, b] = [lum(over(text, behind)), lum(behind)];
        return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
      }),
    );
  }, selector);
}

/** The bounding box of `locator` once it has come to rest (its entrance or a scroll is over). */
export const restingBox = (locator: Locator) => steady(() => locator.boundingBox());

/** The environment of a program run on the executable's private display. */
export const onDisplay = (app: NativeApp): NodeJS.ProcessEnv => ({ ...process.env, DISPLAY: app.display });

/**
 * A screenshot of the executable's display: the root window (or the X window
 * `window`), cut to `crop` ("WxH+X+Y") when given. Returns the file.
 */
export async function screenShot(app: NativeApp, name: string, options: { crop?: string; window?: string } = {}): Promise<string> {
  const file = shotFile(name);
  const crop = options.crop ? ["-crop", options.crop] : [];
  await run("/usr/bin/import", ["-window", options.window ?? "root", ...crop, file], { env: onDisplay(app) });
  return file;
}

/**
 * A screenshot of the executable's whole display (`width` px wide) as a
 * reader of its pixels' [r, g, b]. The pixels are read from a private file
 * (the shared screenshot folder may be written by another run at the same
 * moment); a copy is kept there as `name` to be looked at.
 */
export async function screenPixels(app: NativeApp, name: string, width = 1280): Promise<(x: number, y: number) => number[]> {
  const dir = await mkdtemp(path.join(tmpdir(), "tarnel-pixels-"));
  try {
    const file = path.join(dir, "screen.png");
    await run("/usr/bin/import", ["-window", "root", file], { env: onDisplay(app) });
    const { stdout } = await run("/usr/bin/convert", [file, "-depth", "8", "rgb:-"], { encoding: "buffer", maxBuffer: 16 << 20 });
    await copyFile(file, shotFile(name)).catch(() => undefined);
    return (x, y) => {
      const o = (y * width + x) * 3;
      return [stdout[o], stdout[o + 1], stdout[o + 2]];
    };
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
}

// --- real input on the executable's display ---

export const xdotool = (app: NativeApp, ...args: string[]) => run("xdotool", args, { env: onDisplay(app) });

/** Our file-drag source, built beside the executable (a test and benchmark program). */
export function dragSourceProgram(): string {
  const program = path.join(path.dirname(nativeExecutable()!), "tarnel_drag_source");
  if (!existsSync(program)) throw new Error(`${program} is missing: build the tarnel_drag_source target`);
  return program;
}

/**
 * Shows our file-drag source at (x, y) on the app's display, offering
 * `files`; resolves once it is mapped and taking the pointer. `onLine` hears
 * each line it prints.
 */
export async function showDragSource(
  app: NativeApp,
  x: number,
  y: number,
  files: string[],
  onLine: (line: string) => void = () => {},
): Promise<ChildProcess> {
  const proc = spawn(dragSourceProgram(), [String(x), String(y), ...files], { env: { ...onDisplay(app), GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" } });
  try {
    await new Promise<void>((resolve, reject) => {
      proc.stdout!.on("data", (d: Buffer) => {
        for (const line of d.toString().split("\n").filter(Boolean)) {
          onLine(line);
          if (line === "ready") resolve();
        }
      });
      proc.once("exit", (code) => reject(new Error(`drag source ended with ${code}`)));
    });
  } catch (err) {
    proc.kill();
    throw err;
  }
  // Mapped is not yet drawn and taking the pointer.
  await sleep(200);
  return proc;
}

/**
 * Moves the pointer from `from` to `to` in steps of at most 10 px, `stepMs`
 * apart, as a hand moves it: a drag is told of each step. Returns `to`.
 */
export async function glide(app: NativeApp, from: [number, number], to: [number, number], stepMs = 15): Promise<[number, number]> {
  const n = Math.max(1, Math.ceil(Math.hypot(to[0] - from[0], to[1] - from[1]) / 10));
  for (let i = 1; i <= n; i++) {
    await xdotool(app, "mousemove", String(Math.round(from[0] + ((to[0] - from[0]) * i) / n)), String(Math.round(from[1] + ((to[1] - from[1]) * i) / n)));
    await sleep(stepMs);
  }
  return to;
}

/** Page code: the width of the tarnel's shape, in whole pixels. */
export const TARNEL_WIDTH = "Math.round(document.querySelector('[data-tarnel-content]').getBoundingClientRect().width)";

/** The screen position of the centre of an element of a window's page. */
export async function centreOf(app: NativeApp, selector: string, label = "main"): Promise<[number, number]> {
  const w = (await app.windows()).find((x) => x.label === label);
  if (!w) throw new Error(`no ${label} window`);
  const [x, y] = await app.evaluate<[number, number]>(
    label,
    `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
      return [r.left + r.width / 2, r.top + r.height / 2]; })()`,
  );
  return [Math.round(w.x + x), Math.round(w.y + y)];
}

/** A real click (button 1 unless told) at a screen position on the tarnel's shape. */
export async function clickAt(app: NativeApp, x: number, y: number, button = 1): Promise<void> {
  await xdotool(app, "mousemove", String(x), String(y));
  // The window lets clicks through until the pointer rests on the shape.
  await app.waitForWindow("main", (w) => !w.ignoreCursor);
  await xdotool(app, "click", String(button));
}

// XWarpPointer through libX11, as remote-desktop and automation programs
// move the pointer: the server makes no raw input event for it (xdotool's
// moves go through XTest, which does).
const WARP = `import ctypes, sys
x = ctypes.CDLL("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XWarpPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong] + [ctypes.c_int] * 2 + [ctypes.c_uint] * 2 + [ctypes.c_int] * 2
x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
d = x.XOpenDisplay(None)
if not d: sys.exit("no display")
x.XWarpPointer(d, 0, x.XDefaultRootWindow(d), 0, 0, 0, 0, int(sys.argv[1]), int(sys.argv[2]))
x.XSync(d, 0)`;

/** Warps the pointer of the executable's display to (x, y) the way a program does, without input. */
export const warpPointer = (app: NativeApp, x: number, y: number) =>
  run("python3", ["-c", WARP, String(x), String(y)], { env: onDisplay(app) });

/** A real click (button 1 unless told) at the centre of an element of the main window's page. */
export async function clickOn(app: NativeApp, selector: string, button = 1): Promise<void> {
  // aimed where the element rests: an entrance or a spring may still move it
  const [x, y] = await steady(() => centreOf(app, selector), 60);
  await clickAt(app, x, y, button);
}

// --- the page of views (e2e/harness), served by Vite ---

export interface Harness {
  /** The address of one of the harness pages, e.g. "clock". */
  url(name: string): string;
  close(): Promise<void>;
}

/** Serves the views' pages from the source tree on 127.0.0.1 (a free port). */
export async function serveHarness(): Promise<Harness> {
  const server = await createServer({
    root: UI_ROOT,
    configFile: path.join(UI_ROOT, "vite.config.ts"),
    server: { host: "127.0.0.1", port: 0, strictPort: false, hmr: false },
    logLevel: "error",
  });
  await server.listen();
  const base = server.resolvedUrls!.local[0];
  return { url: (name) => `${base}e2e/harness/${name}.html`, close: () => server.close() };
}

export interface HarnessOptions {
  viewport: { width: number; height: number };
  /** The window label the fake shell reports ("main" unless told). */
  label?: string;
  replies?: FakeShellOptions["replies"];
  /** A selector the page shows once it is up. */
  ready: string;
}

/** Opens a harness page in its own browser context, hosted by a lenient fake shell. */
export async function openHarness(browser: Browser, url: string, options: HarnessOptions) {
  const context = await browser.newContext({ viewport: options.viewport });
  const page = await context.newPage();
  const errors: Error[] = [];
  page.on("pageerror", (e) => errors.push(e));
  const init = { lenient: true, label: options.label ?? "main", ...(options.replies ? { replies: options.replies } : {}) };
  await page.addInitScript({ content: `(${installFakeShell.toString()})(${JSON.stringify(init)});` });
  // The dev server compiles the page's modules on their first request: under
  // load the first page of a file took over 30 s to load.
  await page.goto(url, { timeout: 3 * WAIT_MS });
  await page.waitForSelector(options.ready);
  return { page, errors, close: () => context.close() };
}

/**
 * An expression that lists the script chunks a page has fetched, by name
 * without their hash ("index", "tarnel", "settings-window", …): the entry and
 * each window root are chunks of their own. Chromium's resource timing lists
 * every fetch; WebKit lists none from the executable's own scheme, so the
 * entry's script and the chunks preloaded beside a root count there (a root
 * is fetched with its preloads).
 */
export const FETCHED_CHUNKS = String.raw`[...new Set([
  ...performance.getEntriesByType("resource").map((e) => e.name),
  ...[...document.scripts].map((s) => s.src),
  ...[...document.querySelectorAll('link[rel="modulepreload"]')].map((l) => l.href),
].map((url) => /\/assets\/(.+)-[\w-]{8}\.js$/.exec(url)?.[1]).filter((n) => n !== undefined))]`;
/** The chunks of the three window roots, named after their folders. */
export const ROOT_CHUNKS = ["tarnel", "settings-window", "radial"];
