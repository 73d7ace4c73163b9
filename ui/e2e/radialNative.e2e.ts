// The radial overlay in the real executable under Xvfb: a simulated desktop
// icon view covers the screen, the real pointer (xdotool) drags on it, and
// the `radial` window comes up over the monitor and parks after the release.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { nativeExecutable, startWithScenario, type NativeApp, type WindowInfo } from "./native";

const exe = nativeExecutable();
const run = promisify(execFile);
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

const SCENARIO = {
  monitors: [{ rect: [0, 0, 1280, 720], work: [0, 0, 1280, 720], dpi: 96, primary: true }],
  windows: [
    { hwnd: 0x11, class: "SysListView32", rect: [0, 0, 1280, 720], parent: 0x10 },
    { hwnd: 0x10, class: "Progman", rect: [0, 0, 1280, 720] },
  ],
};

describe.skipIf(!exe)("radial overlay on the real display", () => {
  let app: NativeApp;
  const xdotool = (...args: string[]) => run("xdotool", args, { env: { ...process.env, DISPLAY: app.display } });
  const radial = async () => (await app.windows()).find((w) => w.label === "radial");
  async function until(test: (w: WindowInfo | undefined) => boolean, ms = 10_000) {
    const end = Date.now() + ms;
    for (;;) {
      const w = await radial();
      if (test(w)) return w!;
      if (Date.now() > end) throw new Error(`radial window: ${JSON.stringify(w)}\n${app.output()}`);
      await new Promise((r) => setTimeout(r, 100));
    }
  }

  beforeAll(async () => {
    app = await startWithScenario(exe!, { tarnelEnabled: true, fileDrop: true, fileMenuStyle: "radial" }, SCENARIO);
  }, 60_000);
  afterAll(async () => app?.close());

  it("is made parked, raised over the monitor by a drag on the desktop and parked after the release", async () => {
    const parked = await until((w) => w !== undefined && w.width === 32);
    expect(parked).toMatchObject({ x: 0, y: 0, ignoreCursor: true, skipTaskbar: true, above: true });
    expect(app.output()).toContain("[radial] jendela dibuat (diparkir 32x32)");

    await xdotool("mousemove", "400", "300");
    await xdotool("mousedown", "1");
    await pause(100); // the 8 ms watcher sees the press where it began
    await xdotool("mousemove", "415", "300");
    await pause(50);
    await xdotool("mousemove", "430", "300");
    const raised = await until((w) => w !== undefined && w.width === 1280);
    expect(raised).toMatchObject({ x: 0, y: 0, height: 720 });
    expect(app.output()).toMatch(/\[radial\] overlay aktif di \(\d+, 300\)/);

    await pause(100);
    await xdotool("mousemove", "1270", "710");
    await pause(700);
    await xdotool("mouseup", "1");
    // Parked 450 ms after a release outside the ring.
    const again = await until((w) => w !== undefined && w.width === 32);
    expect(again).toMatchObject({ x: 0, y: 0, height: 32, ignoreCursor: true });
  }, 40_000);
});
