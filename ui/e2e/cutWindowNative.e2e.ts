// The tarnel's X window cut to the box around its shape, as it runs through
// GNOME's XWayland, here under Xvfb where screenshots can be taken (the cut
// forced on by TARNEL_TEST_XWAYLAND_CROP, which is for tests only): the X
// window stands over the shape's box at the place the tarnel tells, the
// resting pill and the open menu look as they do in the whole window, the
// menu's clicks land, and none of the window's growing and shrinking reads
// as a move.
import { afterAll, describe, expect, it } from "vitest";
import { clickOn, screenPixels, steady, TARNEL_WIDTH, until, xdotool } from "./helpers";
import { nativeExecutable, startNative, type NativeApp, type WindowInfo, inputBoxOf as boxOf } from "./native";
import type { Box, Pixels } from "./screenReading";

const exe = nativeExecutable();
const SETTINGS = { tarnelEnabled: true, languageChosen: true, language: "en", menuTheme: "glass" };
const notesTile = '[data-menu-home] button[aria-label="Notes"]';

const main = async (app: NativeApp): Promise<WindowInfo> => (await app.windows()).find((w) => w.label === "main")!;

// The X window as the X server has it: [x, y, width, height].
async function shown(app: NativeApp): Promise<number[]> {
  const { stdout } = await xdotool(app, "getwindowgeometry", "--shell", String((await main(app)).xid));
  const g = Object.fromEntries(stdout.trim().split("\n").map((l) => l.split("=")));
  return [Number(g.X), Number(g.Y), Number(g.WIDTH), Number(g.HEIGHT)];
}


// Once the shape holds still: the full window, after the X window took the
// box around it where it is cut.
async function settled(app: NativeApp, cut: boolean): Promise<WindowInfo> {
  const w = await steady(() => main(app), 100);
  if (!cut) return w;
  let last = w;
  await until(
    async () => {
      last = await main(app);
      return [await shown(app), boxOf(last)];
    },
    ([x, box]) => JSON.stringify(x) === JSON.stringify(box),
    30_000,
    100,
    "the X window cut to the box around the shape",
  );
  return last;
}

// How many pixels of the full window's rectangle differ between two screens
// by more than a rounding would.
function differing(a: Pixels, b: Pixels, [l, t, r, bottom]: Box): number {
  let count = 0;
  for (let y = t; y < bottom; y++)
    for (let x = l; x < r; x++) {
      const [p, q] = [a(x, y), b(x, y)];
      if (p.some((v, i) => Math.abs(v - q[i]) > 24)) count++;
    }
  return count;
}

describe.skipIf(!exe)("the tarnel's X window cut to its shape's box", () => {
  const apps: NativeApp[] = [];
  afterAll(async () => {
    for (const app of apps) await app.close();
  });

  // The resting pill and the open menu, each over the full window's rectangle.
  async function look(cut: boolean): Promise<{ rest: Pixels; menu: Pixels; rects: Box[]; app: NativeApp }> {
    const app = await startNative(exe!, SETTINGS, {
      compositor: true,
      windowManager: true,
      env: { TARNEL_TEST_XWAYLAND_CROP: cut ? "1" : "0" },
    });
    apps.push(app);
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    await app.waitFor("main", TARNEL_WIDTH, 60);
    const resting = await settled(app, cut);
    const rest = await screenPixels(app, `cut-window-${cut}-rest.png`);
    await clickOn(app, "[data-tarnel-content]");
    await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    await app.waitFor("main", TARNEL_WIDTH, 384);
    // The pointer away, and no tip left that it raised.
    await xdotool(app, "mousemove", "10", "700");
    await app.waitFor("main", "!document.querySelector('[role=tooltip]')", true);
    const open = await settled(app, cut);
    const menu = await screenPixels(app, `cut-window-${cut}-menu.png`);
    const rect = (w: WindowInfo): Box => [w.x, w.y, w.x + w.width, w.y + w.height];
    return { rest, menu, rects: [rect(resting), rect(open)], app };
  }

  it("stands over the shape's box, looks as the whole window does, and takes the menu's clicks", async () => {
    const whole = await look(false);
    await whole.app.close();
    apps.splice(apps.indexOf(whole.app), 1);
    const cut = await look(true);
    expect(cut.rects).toEqual(whole.rects);
    // With the menu open the X window is still narrower than the tarnel.
    expect((await shown(cut.app))[2]).toBeLessThan(cut.rects[1][2] - cut.rects[1][0]);
    // The same pixels, but for the clock's minute should it turn between
    // the two runs (a few hundred pixels; a view drawn at the wrong offset,
    // cut short or over an uncleared background differs in thousands).
    const [restRect, menuRect] = cut.rects;
    expect(differing(whole.rest, cut.rest, restRect)).toBeLessThan(200);
    expect(differing(whole.menu, cut.menu, menuRect)).toBeLessThan(1200);
    const sinceSettled = cut.app.output().length;
    await clickOn(cut.app, notesTile);
    await cut.app.waitFor("main", "document.querySelector('[data-menu-view]')?.dataset.menuView", "notes");
    await xdotool(cut.app, "key", "Escape");
    await cut.app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    await xdotool(cut.app, "key", "Escape");
    await cut.app.waitFor("main", TARNEL_WIDTH, 60);
    // Back to the pill's box.
    expect(boxOf(await settled(cut.app, true))[2]).toBeLessThan(200);
    expect(cut.app.output().slice(sinceSettled)).not.toContain("Tarnel bergeser");
  });
});
