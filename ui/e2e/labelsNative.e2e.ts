// Hover labels read in the real window: the executable under Xvfb at
// 1920 x 1080 with openbox and xcompmgr, a white document window behind the
// tarnel, Wi-Fi and Bluetooth on (their tiles lit). Every quick-menu tile and
// every file-panel tile (after a photo is dropped) is hovered with the real
// pointer, in each of the three looks; each label's text is measured against
// what lies directly behind it on the screen: the screen is read with the
// label's text shown and again with only its text made transparent, and the
// contrast of the text's colour to the brightest pixel behind it must reach
// 4.5:1. The screenshots and the figures are kept in TARNEL_SHOTS.
import { execFile, type ChildProcess } from "node:child_process";
import { writeFileSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { centreOf, clickOn, shotFile, steady, TARNEL_WIDTH, until, xdotool } from "./helpers";
import { nativeExecutable, type NativeApp } from "./native";
import { LAPTOP_DEVICES } from "./native/laptop";
import { brightest, contrast, differs, documentPicture, freshScreen, luminance, photograph, restingScreen, startOverDocument, type Box } from "./screenReading";

const exe = nativeExecutable();
const run = promisify(execFile);
const [W, H] = [1920, 1080];
// Each label is read off the screen four times or more: a dozen labels take minutes on a loaded machine.
const LONG_MS = 600_000;

const scenario = {
  monitors: [{ rect: [0, 0, W, H], dpi: 96, primary: true }],
  audio: { volume: 0.4, muted: false },
  devices: LAPTOP_DEVICES,
};

// Each label is read as drawn, and in the glass look again with no backdrop filter.
const readsPerLabel = (look: string) => (look === "glass" ? 2 : 1);

// The whole screen once the tarnel's open shape is drawn on it (the window
// grows and is painted a moment after the page has grown): dark under the
// shape's top, where the document behind is white.
async function openShapeDrawn(app: NativeApp, name: string): Promise<void> {
  await until(() => restingScreen(app, [0, 0, W, H], name), (p) => luminance(p(W / 2, 60)) < 0.6);
}

// Page code: the screen box of the glyphs of the label `selector` names
// (its text's own boxes, without the padding around them).
const textBox = (selector: string) => `(() => {
  const el = document.querySelector(${JSON.stringify(selector)});
  if (!el) return null;
  const range = document.createRange();
  range.selectNodeContents(el);
  const r = range.getBoundingClientRect();
  return [r.left, r.top, r.right, r.bottom];
})()`;

// Page code: whether the label has come to its place: fully opaque, at its
// own size and height (its entrance slides it up or down and grows it).
const entered = (selector: string) => `(() => {
  const el = document.querySelector(${JSON.stringify(selector)});
  if (!el) return false;
  const c = getComputedStyle(el);
  const m = new DOMMatrix(c.transform === "none" ? undefined : c.transform);
  return c.opacity === "1" && m.a === 1 && m.d === 1 && m.b === 0 && m.c === 0 && m.f === 0;
})()`;

// Page code: what a label looks like to the page, to say why a read failed.
const labelState = (selector: string) => `(() => {
  const all = document.querySelectorAll(${JSON.stringify(selector)});
  if (!all.length) return "no label in the page";
  const c = getComputedStyle(all[0]);
  return all.length + " label(s), the first " + JSON.stringify(all[0].textContent) + " opacity " + c.opacity + " colour " + c.color + " transform " + c.transform;
})()`;

// Page code: from now on, window.__kept() says what broke the hold of the
// tile `target` on the pointer and of `label` on the screen ("" if nothing
// did): the pointer leaving the tile, or its label going (a label that
// comes back is a new element).
const keepWatch = (target: string, label: string) => `(() => {
  const tile = document.querySelector(${JSON.stringify(target)});
  const shown = document.querySelector(${JSON.stringify(label)});
  let left = 0;
  const leave = () => left++;
  tile.addEventListener("pointerleave", leave);
  window.__kept = () => {
    tile.removeEventListener("pointerleave", leave);
    if (left) return "the pointer left the tile " + left + " time(s)";
    return document.querySelector(${JSON.stringify(label)}) === shown ? "" : "the label went";
  };
  return true;
})()`;

// Where the window, the pointer and the page's hover were, to say why a read was not kept.
async function whereAll(app: NativeApp): Promise<string> {
  const win = (await app.windows()).find((w) => w.label === "main");
  const pointer = await xdotool(app, "getmouselocation").then((r) => r.stdout.trim(), (e) => String(e));
  const hovered = await app.evaluate<string>("main", `(() => { const h = [...document.querySelectorAll(":hover")].pop(); return h ? (h.closest("button")?.getAttribute("aria-label") ?? h.tagName) : "nothing"; })()`);
  // the executable's own word on moving its window back into place
  const moved = app.output().split("\n").filter((l) => l.includes("Tarnel bergeser")).slice(-2);
  return `window ${JSON.stringify(win)}, pointer ${pointer}, hovered ${JSON.stringify(hovered)}, window moved back ${moved.length ? moved.join(" / ") : "never"}`;
}

// Page code: window.__plain(on = true) switches every backdrop filter of the
// page off (on) or back (the screen's reads wait for it to be drawn).
const PLAIN = `(() => {
  const sheet = document.createElement("style");
  sheet.textContent = "* { backdrop-filter: none !important; -webkit-backdrop-filter: none !important; }";
  window.__plain = (on = true) => {
    if (on) document.head.append(sheet);
    else sheet.remove();
    return true;
  };
  return true;
})()`;

// Where a hovered target's label is: the window's screen box and top left,
// and the box of the label's text on the screen.
interface Aim {
  region: Box;
  origin: [number, number];
  screen: Box;
}

interface Reading {
  look: string;
  plain: boolean; // backdrop filters switched off

  label: string;
  contrast: number;
  text: number;
  behind: number;
}

describe.skipIf(!exe)("hover labels in the real window, over a white document", () => {
  let work: string;
  let page: ChildProcess | undefined;
  const readings: Reading[] = [];

  beforeAll(async () => {
    work = await mkdtemp(path.join(tmpdir(), "tarnel-labels-"));
    await documentPicture(W, H, path.join(work, "document.png"));
    await run("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "color=c=orange:s=64x48", "-frames:v", "1", path.join(work, "photo.jpg")]);
  });
  afterAll(async () => {
    writeFileSync(shotFile("labels-contrast.json"), JSON.stringify(readings, null, 2));
    page?.kill();
    await rm(work, { recursive: true, force: true });
  });

  // The luminance of the label's text and of the brightest pixel behind it:
  // the screen with the text, then with the text made transparent, then with
  // it again, which must match the first read (else the first read was of a
  // frame before the label was drawn, and it is read again). Each attempt
  // first brings the pointer back onto the tile (`hover`, which waits for
  // the label's entrance to end and says where its text is on the screen).
  // The reads count only if the tile kept the pointer and the label
  // throughout: a label that went and came back between two reads would
  // have the screen without its backing read as what lies behind it. What
  // each attempt saw is returned when none held.
  // Only the label's surroundings need to hold still: the menu's clock and
  // anything else that changes elsewhere in the window do not delay a read.
  // Each read is of a frame drawn after the page's change before it (a mark
  // at the corner of those surroundings, `origin` the window's top left).
  async function readLabel(app: NativeApp, target: string, label: string, name: string, first: Aim | null, hover: () => Promise<Aim>) {
    // (the label may have gone meanwhile: then the reads are not kept)
    const colour = (c: string) => app.evaluate("main", `(() => { const el = document.querySelector(${JSON.stringify(label)}); if (el) el.style.color = ${JSON.stringify(c)}; return true; })()`);
    const seen: string[] = [];
    for (let attempt = 0; attempt < 3; attempt++) {
      const { region, origin, screen } = (attempt === 0 && first) || (await hover());
      const near: Box = [Math.max(region[0], screen[0] - 16), Math.max(region[1], screen[1] - 16), Math.min(region[2], screen[2] + 16), Math.min(region[3], screen[3] + 16)];
      const read = (file: string) => freshScreen(app, near, file, [near[0], near[1]], origin);
      await app.evaluate("main", keepWatch(target, label));
      const shown = await read("labels-shown.png");
      await colour("transparent");
      const bare = await until(() => read("labels-bare.png"), (p) => differs(shown, p, screen), 10_000).catch(() => null);
      const state = await app.evaluate<string>("main", labelState(label));
      await colour("");
      if (!bare) {
        seen.push(`the screen stayed as it was with the text transparent (${state})`);
        continue;
      }
      const again = await until(() => read("labels-again.png"), (p) => differs(bare, p, screen), 10_000).catch(() => null);
      const lost = await app.evaluate<string>("main", "window.__kept()");
      if (lost) {
        seen.push(`${lost} during the reads (${await whereAll(app)})`);
        continue;
      }
      if (again && !differs(shown, again, screen)) {
        if (seen.length) console.log(`${name}: read again after ${seen.join("; ")}`);
        await photograph(app, region, shotFile(name)); // the whole window with the label, to be looked at
        return { text: brightest(shown, screen), behind: brightest(bare, screen) };
      }
      seen.push(again ? "the text came back unlike its first read" : "the text did not come back");
    }
    return seen.join("; ");
  }

  // Hovers each target with the real pointer and measures its own label (`label` gives its selector).
  async function measure(app: NativeApp, look: string, targets: string[], label: (target: string) => string, name: (i: number) => string) {
    for (const [i, target] of targets.entries()) {
      const own = label(target);
      // The pointer comes onto the target from just below it, where the
      // window and the target are now; the label's text is then found on
      // the screen once its entrance is over.
      const hover = async (): Promise<Aim> => {
        const [x, y] = await steady(() => centreOf(app, target), 60);
        await xdotool(app, "mousemove", String(x), String(y + 8));
        await xdotool(app, "mousemove", String(x), String(y));
        await app.waitFor("main", `document.querySelectorAll(${JSON.stringify(own)}).length`, 1);
        // the label's entrance is over: a box read while a starved page
        // holds still in the middle of it would be off the text drawn after
        await app.waitFor("main", entered(own), true);
        const box = await steady(() => app.evaluate<number[] | null>("main", textBox(own)), 80);
        expect(box, `the label of ${target}`).not.toBeNull();
        const win = (await app.windows()).find((w) => w.label === "main")!;
        return {
          // what the tarnel's window covers of the screen
          region: [Math.max(0, win.x), Math.max(0, win.y), Math.min(W, win.x + win.width), Math.min(H, win.y + win.height)],
          origin: [win.x, win.y],
          screen: [Math.floor(win.x + box![0]), Math.floor(win.y + box![1]), Math.ceil(win.x + box![2]), Math.ceil(win.y + box![3])],
        };
      };
      let aim: Aim | null = await hover();
      const label_ = await app.evaluate<string>("main", `document.querySelector(${JSON.stringify(own)}).textContent`);
      // As drawn, then, in the glass look, with no backdrop filter anywhere:
      // an engine that draws none (or draws it clear) must leave the label as
      // readable. The other looks lay an opaque fill under their tiles.
      for (const plain of readsPerLabel(look) === 2 ? [false, true] : [false]) {
        if (plain) await app.evaluate("main", "window.__plain()");
        const read = await readLabel(app, target, own, `labels-${look}-${name(i)}${plain ? "-plain" : ""}.png`, aim, hover);
        aim = null;
        if (plain) await app.evaluate("main", "window.__plain(false)");
        if (typeof read === "string") expect.fail(`${label_}: the screen never showed the label steadily: ${read}`);
        const { text, behind } = read;
        readings.push({ look, plain, label: label_, contrast: Number(contrast(text, behind).toFixed(2)), text: Number(text.toFixed(3)), behind: Number(behind.toFixed(3)) });
      }
    }
  }

  describe.each(["glass", "frosted", "black"])("in the %s look", (look) => {
    let app: NativeApp;
    beforeAll(async () => {
      page?.kill();
      ({ app, shown: page } = await startOverDocument(exe!, look, scenario, [W, H], path.join(work, "document.png"), "document"));
      await app.waitFor("main", TARNEL_WIDTH, 60);
      await app.evaluate("main", PLAIN);
    });
    afterAll(async () => {
      page?.kill();
      page = undefined;
      await app?.close();
    });

    it("shows every quick-menu tile's label readable over the tiles, Wi-Fi and Bluetooth lit", async () => {
      await clickOn(app, "[data-tarnel-content]");
      await app.waitFor("main", TARNEL_WIDTH, 384);
      const tiles = "[data-menu-home] [data-menu-tile]";
      await app.waitFor("main", `[...document.querySelectorAll(${JSON.stringify(tiles)})].slice(0, 2).every((t) => t.hasAttribute("data-active"))`, true);
      await openShapeDrawn(app, `labels-${look}-menu.png`);
      const count = await app.evaluate<number>("main", `document.querySelectorAll(${JSON.stringify(tiles)}).length`);
      expect(count).toBe(8);
      // each tile gets a name of its own to be aimed at
      await app.evaluate("main", `(document.querySelectorAll(${JSON.stringify(tiles)}).forEach((t, i) => t.setAttribute("data-aim", "tile" + i)), true)`);
      const targets = [...Array(count).keys()].map((i) => `[data-aim="tile${i}"]`);
      await measure(app, look, targets, (t) => `${t} ~ [role="tooltip"]`, (i) => `menu-${i + 1}`);
      await xdotool(app, "key", "Escape");
      await app.waitFor("main", TARNEL_WIDTH, 60);
      const mine = readings.filter((r) => r.look === look);
      expect(mine).toHaveLength(count * readsPerLabel(look));
      for (const r of mine) expect(r.contrast, `${r.label} in the ${look} look${r.plain ? ", no backdrop filter" : ""}`).toBeGreaterThanOrEqual(4.5);
    }, LONG_MS);

    it("shows every file-panel tile's name readable after a photo is dropped", async () => {
      const photo = path.join(work, "photo.jpg");
      await xdotool(app, "mousemove", "20", String(H - 20)); // off the panel that comes
      // from the closed pill, whatever the test before left open
      await xdotool(app, "key", "Escape");
      await app.waitFor("main", TARNEL_WIDTH, 60);
      await app.evaluate(
        "main",
        `(() => { const r = document.querySelector('[data-tarnel-content]').getBoundingClientRect();
          window.__TARNEL_BRIDGE__.receive({ kind: "event", event: "tarnel://drag-drop",
            payload: { type: "drop", paths: [${JSON.stringify(photo)}], position: { x: r.left + r.width / 2, y: r.top + r.height / 2 } } });
          return true; })()`,
      );
      await app.waitFor("main", "!!document.querySelector('[data-file-panel] [data-action-id=\"img_png\"]')", true);
      const ids = await app.evaluate<string[]>("main", "[...document.querySelectorAll('[data-file-panel] [data-action-id]')].map((t) => t.dataset.actionId)");
      await steady(() => app.evaluate("main", "JSON.stringify(document.querySelector('[data-tarnel-content]').getBoundingClientRect())"), 120);
      // every tile has come in
      await app.waitFor("main", "[...document.querySelectorAll('[data-file-panel] [data-action-id]')].every((t) => getComputedStyle(t).opacity === '1')", true);
      await openShapeDrawn(app, `labels-${look}-files.png`);
      const before = readings.length;
      await measure(app, look, ids.map((id) => `[data-file-panel] [data-action-id="${id}"]`), (t) => `${t} [data-action-bubble]`, (i) => `file-${ids[i]}`);
      const mine = readings.slice(before);
      expect(mine).toHaveLength(ids.length * readsPerLabel(look));
      for (const r of mine) expect(r.contrast, `${r.label} in the ${look} look${r.plain ? ", no backdrop filter" : ""}`).toBeGreaterThanOrEqual(4.5);
    }, LONG_MS);
  });
});
