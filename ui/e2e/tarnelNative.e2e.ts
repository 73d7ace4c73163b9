// The real executable under Xvfb with a compositing manager: the pill sits
// at the top centre of the screen and everything around it shows the
// desktop through the window (checked on the screen's pixels).
import { readFileSync, readdirSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { screenPixels, sleep, until } from "./helpers";
import { nativeExecutable, startNative, type NativeApp } from "./native";

const exe = nativeExecutable();
const SCREEN = { w: 1280, h: 720 };

// A screenshot of the root window, kept beside the other shots, as a pixel reader.
const screen = (app: NativeApp) => screenPixels(app, "native-root.png", SCREEN.w);

describe.skipIf(!exe)("the tarnel on a composited desktop", () => {
  let app: NativeApp;
  beforeAll(async () => {
    app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, { compositor: true });
  });
  afterAll(async () => {
    await app?.close();
  });

  it("shows the pill at the top centre with a transparent surround", async () => {
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    // the mini pill once its spring has settled
    const box = `(() => { const r = document.querySelector('[data-tarnel-content]').getBoundingClientRect();
      return [Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]; })()`;
    await app.waitFor("main", box, [270, 6, 60, 30]);
    const main = (await app.windows()).find((w) => w.label === "main")!;
    expect(main.visible).toBe(true);
    expect(main.y).toBe(0);
    expect(Math.abs(main.x + main.width / 2 - SCREEN.w / 2)).toBeLessThanOrEqual(1);

    // The page's box settles before the window manager composites its frame:
    // read the screen again until the pill shows, then judge that one frame.
    const cx = main.x + 300;
    let px = await screen(app);
    for (const deadline = Date.now() + 10_000; Math.max(...px(cx, 6 + 15)) >= 16 && Date.now() < deadline; ) {
      await sleep(200);
      px = await screen(app);
    }
    const desktop = px(40, 40); // far from the window
    const inside = px(cx, 6 + 15);
    expect(Math.max(...inside)).toBeLessThan(16);
    expect(Math.max(...desktop)).toBeGreaterThan(40);
    // around the shape, inside the window: the desktop shows through
    for (const [x, y] of [
      [cx - 45, 20],
      [cx + 45, 20],
      [cx, 50],
      [main.x + 10, 5],
      [main.x + main.width - 10, main.height - 5],
    ]) {
      expect([x, y, px(x, y)]).toEqual([x, y, desktop]);
    }
  });

  // The audio engine's start (the media framework, its plugins, the sound
  // output) holds the page's main thread: not during a first open, and not
  // for a start that opens nothing. A running context keeps the engine's
  // source threads waking hundreds of times a second; at rest the page's
  // context is suspended.
  it("starts no audio engine at rest after start, and starts it once the open menu has stood", async () => {
    // a thread or process that ended between two reads counts as none
    const orNone = <T,>(read: () => T[]): T[] => {
      try {
        return read();
      } catch {
        return [];
      }
    };
    const threadsOf = (pid: string) => orNone(() => readdirSync(`/proc/${pid}/task`));
    const threadsOfWebProcesses = () =>
      threadsOf(String(app.pid))
        .flatMap((t) => orNone(() => readFileSync(`/proc/${app.pid}/task/${t}/children`, "utf8").split(" ").filter(Boolean)))
        .flatMap((pid) => threadsOf(pid).flatMap((t) => orNone(() => [readFileSync(`/proc/${pid}/task/${t}/comm`, "utf8").trim()])));
    const audioThreads = () => threadsOfWebProcesses().filter((n) => n === "Audio Decoder" || n.startsWith("webaudio"));
    // at rest: 4 s on the page's clock after its first frame
    await app.waitFor(
      "main",
      "(performance.now() - (performance.getEntriesByName('main-first-frame', 'mark')[0]?.startTime ?? Infinity)) > 4000",
      true,
      60_000,
    );
    expect(audioThreads()).toEqual([]);

    await app.evaluate("main", "(document.querySelector('[data-tarnel-content]').click(), true)");
    await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    // decoding the sounds starts the decoder thread; the context then rests
    const names = await until(threadsOfWebProcesses, (n) => n.includes("Audio Decoder") && !n.some((t) => t.startsWith("webaudioSrc")), 30_000, 250).catch(
      () => threadsOfWebProcesses(),
    );
    expect(names).toContain("Audio Decoder");
    expect(names.filter((n) => n.startsWith("webaudioSrc"))).toEqual([]);
    await app.evaluate("main", "(dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), true)");
  });
});
