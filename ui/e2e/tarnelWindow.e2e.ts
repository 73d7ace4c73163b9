// The tarnel window's native side in the real executable under Xvfb: it sits
// at the top centre, clicks beside its shape reach the window below, and the
// simulated Windows' foreground player makes it step aside.
import { spawn, type ChildProcess } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { centreOf, onDisplay, sleep, steady, TARNEL_WIDTH, until, warpPointer, xdotool as xdotoolOn } from "./helpers";
import { nativeExecutable, startNative, startWithScenario, type NativeApp, type WindowInfo } from "./native";

const exe = nativeExecutable();
const SETTINGS = { tarnelEnabled: true, languageChosen: true, language: "en" };

async function mainWindow(app: NativeApp): Promise<WindowInfo & { xid?: number }> {
  const main = (await app.windows()).find((w) => w.label === "main");
  if (!main) throw new Error("no main window");
  return main;
}

describe.skipIf(!exe)("the tarnel window on the desktop", () => {
  let app: NativeApp;
  let below: ChildProcess | null = null;
  let belowLog = "";
  const xdotool = (...args: string[]) => xdotoolOn(app, ...args);
  const presses = () => (belowLog.match(/ButtonPress event/g) ?? []).length;
  // A window under the tarnel that reports the button presses it gets,
  // mapped before the tarnel is raised over it.
  async function windowBelow(): Promise<WindowInfo & { xid?: number }> {
    if (!below) {
      below = spawn("stdbuf", ["-oL", "xev", "-geometry", "1280x300+0+0", "-event", "button"], { env: onDisplay(app) });
      below.stdout?.on("data", (c: Buffer) => (belowLog += c.toString()));
      await until(
        () => xdotool("search", "--onlyvisible", "--name", "^Event Tester$").then(() => true, () => false),
        (v) => v,
      );
    }
    const main = await mainWindow(app);
    await xdotool("windowraise", String(main.xid));
    return main;
  }

  beforeAll(async () => {
    app = await startNative(exe!, SETTINGS);
  });
  afterAll(async () => {
    below?.kill();
    await app?.close();
  });

  it("sits at the top centre, 600 px wide", async () => {
    // The first size comes from the window's definition; placing follows.
    const main = await until(() => mainWindow(app), (w) => w.visible && w.width === 600);
    expect(main.y).toBe(0);
    expect(main.x).toBe((1280 - 600) / 2);
    expect(main.above).toBe(true);
    expect(main.skipTaskbar).toBe(true);
  });

  it("lets clicks beside the shape through to the window below", async () => {
    // The shape the page reports: the pill's box in the page.
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    const box = await app.evaluate<number[]>(
      "main",
      `(() => { const r = document.querySelector('[data-tarnel-content]').getBoundingClientRect();
         return [r.left, r.top, r.width, r.height]; })()`,
    );
    const main = await windowBelow();
    await sleep(200);

    // Beside the shape, inside the window: the click reaches the window below.
    const beside = { x: main.x + 10, y: 10 };
    expect(beside.x < main.x + box[0] - 4).toBe(true);
    await xdotool("mousemove", String(beside.x), String(beside.y));
    await until(async () => (await mainWindow(app)).ignoreCursor, (v) => v === true);
    await xdotool("click", "1");
    await until(async () => presses(), (n) => n === 1);

    // On the shape: the tarnel takes the click.
    const on = { x: Math.round(main.x + box[0] + box[2] / 2), y: Math.round(box[1] + box[3] / 2) };
    await xdotool("mousemove", String(on.x), String(on.y));
    await until(async () => (await mainWindow(app)).ignoreCursor, (v) => v === false);
    await xdotool("click", "1");
    await sleep(500);
    expect(presses()).toBe(1);
  });

  it("takes a click 150 ms after a program warps the pointer onto the shape, 5 times of 5", async () => {
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    const main = await windowBelow();
    await app.evaluate("main", "(window.__downs = 0, addEventListener('pointerdown', () => window.__downs++, true), true)");
    const downs = () => app.evaluate<number>("main", "window.__downs");
    const landed: string[] = [];
    for (let round = 0; round < 5; round++) {
      // The quick menu a click opened closes (Escape until it has: the menu
      // may not listen yet); the pill is idle and mini again.
      await until(
        () => app.evaluate<number>("main", `(dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), ${TARNEL_WIDTH})`),
        (w) => w <= 62,
      );
      const [x, y] = await steady(() => centreOf(app, "[data-tarnel-content]"), 60);
      // Off the shape by real input: the window lets clicks through and its
      // click-through thread goes to rest.
      await xdotool("mousemove", String(main.x + 10), "10");
      await until(async () => (await mainWindow(app)).ignoreCursor, (v) => v === true);
      const before = { page: await downs(), below: presses() };
      await warpPointer(app, x, y);
      await sleep(150);
      await xdotool("click", "1");
      const after = await until(
        async () => ({ page: await downs(), below: presses() }),
        (v) => v.page > before.page || v.below > before.below,
      );
      landed.push(after.page > before.page ? "pill" : "below");
    }
    expect(landed).toEqual(Array(5).fill("pill"));
  });
});

// Without a compositing manager (as here) the window is cut to the page's
// shape. Cut to nothing before it first shows, it is never drawn before the
// page's first report, so its page loads at once instead of after the wait
// for a first draw that an empty shape never gets. Before, which came first,
// the draw or the empty shape, was a race that the shape won in one start of
// two or three, so four starts fail without the cut nearly every time.
describe.skipIf(!exe)("the tarnel window's start without a compositing manager", () => {
  it("never waits out the first-draw fallback, over four starts", async () => {
    for (let start = 0; start < 4; start++) {
      const app = await startNative(exe!, SETTINGS);
      try {
        await app.waitFor("main", `performance.getEntriesByName("main-first-frame").length > 0`, true);
        expect(app.output()).not.toContain("not drawn within");
      } finally {
        await app.close();
      }
    }
  });
});

describe.skipIf(!exe)("the foreground player in the simulated Windows", () => {
  let app: NativeApp;

  beforeAll(async () => {
    const scenario = {
      monitors: [{ rect: [0, 0, 1280, 720], dpi: 96, primary: true }],
      windows: [
        { hwnd: 32, class: "Chrome_WidgetWin_1", title: "Spotify Premium", pid: 4242, rect: [0, 0, 1280, 680] },
        { hwnd: 48, class: "CASCADIA_HOSTING_WINDOW_CLASS", title: "Terminal", pid: 77, rect: [100, 100, 900, 600] },
      ],
      processes: [
        { pid: 4242, exe: "SPOTIFY.exe" },
        { pid: 77, exe: "WindowsTerminal.exe" },
      ],
      foreground: 48,
      timeline: [
        { afterMs: 6000, foreground: 32 },
        { afterMs: 9000, foreground: 48 },
      ],
    };
    app = await startWithScenario(exe!, SETTINGS, scenario);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("hides the tarnel while the player is in front and shows it after", async () => {
    await until(() => mainWindow(app), (w) => w.visible, 6000);
    await until(() => mainWindow(app), (w) => !w.visible, 8000);
    const back = await until(() => mainWindow(app), (w) => w.visible, 8000);
    expect(back.above).toBe(true);
  });
});
