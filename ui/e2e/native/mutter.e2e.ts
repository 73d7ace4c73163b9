// The real executable on a headless mutter, GNOME's compositor, which
// offers no layer shell: the tarnel runs through its XWayland, stands at the
// top centre and stays there without moving itself, its X window cut to the
// box around its shape (mutter hands an X window every click in its
// rectangle, and the X server drops those off the input shape), lets a
// click outside its shape through to the Wayland window below and takes one
// on it, takes typing into the notes, and draws its readable fill over a
// white Wayland window it cannot see behind (an X client cannot read a
// Wayland window's pixels). The place is read both from its X server and
// off screenshots of mutter's screen cast; clicks and keys come from its own
// remote-desktop session.
import type { ChildProcess } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { steady, TARNEL_WIDTH, until } from "../helpers";
import { nativeExecutable, startNative, type NativeApp, type WindowInfo, inputBoxOf } from "../native";
import { startMutter, type Mutter, SHAPE, shapeShownAt, staysInPlace } from "../wayland";

const exe = nativeExecutable();
const [W, H] = [1920, 1080];
const RECORDER = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "click_recorder.py");
const notesTile = '[data-menu-home] button[aria-label="Notes"]';

describe.skipIf(!exe)("the tarnel on a headless mutter (XWayland)", () => {
  let mutter: Mutter;
  let app: NativeApp;
  let below: ChildProcess;
  const heard: string[] = [];
  // How much the tarnel had said once it stood in its place.
  let settled = 0;

  const main = async (): Promise<WindowInfo> => (await app.windows()).find((w) => w.label === "main")!;
  // The tarnel's X window as mutter's X server places it: [x, y, width, height].
  const shown = async (): Promise<number[]> => {
    const out = await mutter.xdotool("getwindowgeometry", "--shell", String((await main()).xid));
    const g = Object.fromEntries(out.trim().split("\n").map((l) => l.split("=")));
    return [Number(g.X), Number(g.Y), Number(g.WIDTH), Number(g.HEIGHT)];
  };
  // Where the X window belongs: the box around the input shape, within the
  // full window at the place the tarnel tells.
  const boxOf = inputBoxOf;
  // Until the X window covers just the box around the shape, as it does
  // once the shape has held still (and that box is as `fits` wants).
  const cropped = async (fits: (box: number[]) => boolean = () => true): Promise<WindowInfo> => {
    let last: WindowInfo | undefined;
    await until(
      async () => {
        last = await main();
        return [await shown(), (last.inputRegion ?? []).length > 0 ? boxOf(last) : null];
      },
      ([x, box]) => JSON.stringify(x) === JSON.stringify(box) && fits(box!),
      30_000,
      100,
      "the X window cut to the box around the shape",
    );
    return last!;
  };
  beforeAll(async () => {
    mutter = await startMutter(W, H);
    // A white Wayland window over the whole screen, behind the tarnel, that
    // tells the clicks it gets.
    below = mutter.client(["/usr/bin/python3", RECORDER], { GDK_BACKEND: "wayland", NO_AT_BRIDGE: "1" });
    createInterface({ input: below.stdout! }).on("line", (line) => heard.push(line));
    await until(() => heard, (h) => h.includes("ready"), 60_000, 100, "the white window below");
    app = await startNative(
      exe!,
      { tarnelEnabled: true, languageChosen: true, language: "en", menuTheme: "glass" },
      { session: { env: mutter.env } },
    );
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    await app.waitFor("main", TARNEL_WIDTH, 60);
  });
  afterAll(async () => {
    await app?.close();
    await mutter?.close();
  });

  it("says it runs through XWayland and stands at the top centre without moving itself", async () => {
    await app.waitForOutput("[session] xwayland: the compositor offers no layer shell");
    const want = [(W - 600) / 2, 0, 600];
    const place = async () => {
      const w = await main();
      return [w.x, w.y, w.width];
    };
    await until(place, (p) => JSON.stringify(p) === JSON.stringify(want));
    // At rest once the shape's box stands centred (its entrance can pause
    // on a busy machine long enough for a box on the way to be cut).
    const resting = await cropped(([x, , width]) => Math.abs(x + width / 2 - W / 2) < 2);
    // The X window is the pill's box, narrower than the tarnel's 600 px.
    expect(boxOf(resting)[2]).toBeLessThan(300);
    // On the screen: the dark shape at the top centre, the white window
    // (its light title bar at the top) beside it and below it.
    const shape = await app.evaluate<number[]>("main", SHAPE);
    expect(Math.abs(resting.x + (shape[0] + shape[2]) / 2 - W / 2)).toBeLessThan(2);
    // Still there over the next twenty readings, with no move of its own.
    await staysInPlace(app, (name) => mutter.pixels(name), shapeShownAt(resting.x, resting.y, shape), "mutter-top-centre.png", async () => {
      expect(await place()).toEqual(want);
      expect(await shown()).toEqual(boxOf(resting));
    });
    settled = app.output().length;
  });

  // The screen position of an element's centre in the tarnel's window.
  const centreOf = async (selector: string): Promise<[number, number]> => {
    const at = await main();
    const [x, y] = await app.evaluate<[number, number]>(
      "main",
      `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2]; })()`,
    );
    return [at.x + x, at.y + y];
  };

  it("takes a click on its shape and lets those off it through to the window below", async () => {
    // Beside the tarnel's window, and 10 px below the resting pill (inside
    // the tarnel's 600 px window, where its X window no longer reaches), the
    // white window gets the click.
    const resting = await app.waitForWindow("main", (w) => (w.inputRegion ?? []).length > 0);
    const pillBottom = await app.evaluate<number>(
      "main",
      "document.querySelector('[data-tarnel-content]').getBoundingClientRect().bottom",
    );
    const offShape = [
      [resting.x + resting.width / 2, resting.y + resting.height + 10],
      [resting.x + resting.width / 2, resting.y + pillBottom + 10],
    ];
    expect(offShape[1][1]).toBeLessThan(resting.y + resting.height);
    for (const [x, y] of offShape) {
      await mutter.click(x, y);
      const press = `press ${Math.round(x)} ${Math.round(y)}`;
      await until(() => heard, (h) => h.includes(press), 30_000, 100, press);
    }
    // On the shape: the tarnel opens its menu, and the window below hears nothing of it.
    const before = heard.filter((l) => l.startsWith("press")).length;
    await mutter.click(...(await steady(() => centreOf("[data-tarnel-content]"), 60)));
    await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    expect(heard.filter((l) => l.startsWith("press")).length).toBe(before);
  });

  it("takes typing into the notes", async () => {
    await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    // Drawing without compositing, as the tests run it, WebKit keeps GTK
    // from carrying out a resize for up to a second after the click that
    // opens the menu, cut or whole: until then the menu's tiles lie beyond
    // the X window, and a click there is one outside the tarnel.
    await cropped();
    await mutter.click(...(await steady(() => centreOf(notesTile), 60)));
    await app.waitFor("main", "document.querySelector('[data-menu-view]')?.dataset.menuView", "notes");
    await app.waitFor("main", "!!document.querySelector('textarea')", true);
    await mutter.click(...(await steady(() => centreOf("textarea"), 60)));
    // Keys go where the keyboard is when mutter takes them: first the
    // window has it and the note's field holds the caret.
    await app.waitFor("main", "document.hasFocus() && document.activeElement?.tagName", "TEXTAREA");
    await mutter.type("call the dentist");
    await app.waitFor("main", "document.querySelector('textarea').value", "call the dentist");
    // The X window grew with the menu and its view, and shrank back to
    // their box, and none of it read as a move.
    expect(boxOf(await cropped())[2]).toBeGreaterThan(300);
    expect(app.output().slice(settled)).not.toContain("Tarnel bergeser");
  });

  it("draws the readable fill over a white Wayland window it cannot see behind", async () => {
    const fill = `getComputedStyle(document.querySelector('[data-fill="glass"]')).backgroundImage`;
    await until(() => app.evaluate<string>("main", fill), (f) => /rgba\(5, 5, 6, 0\.97\) 100%\)$/.test(f));
  });
});
