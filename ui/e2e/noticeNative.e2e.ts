// The charging notice in the real executable on a composited desktop: once
// it has ended and the pill is back, nothing of it is left on the screen
// beside the pill (a line of its edge once stayed there for minutes).
import { spawn, type ChildProcess } from "node:child_process";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { onDisplay, screenPixels, screenShot, TARNEL_WIDTH, until, xdotool } from "./helpers";
import { nativeExecutable, startWithScenario, type NativeApp } from "./native";

const exe = nativeExecutable();
const SCREEN = { w: 1280, h: 720 };
const POWER = { acLine: 0, batteryFlag: 0, percent: 57 };

describe.skipIf(!exe)("the charging notice on a composited desktop", () => {
  let app: NativeApp;
  let below: ChildProcess | null = null;

  beforeAll(async () => {
    const scenario = { monitors: [{ rect: [0, 0, SCREEN.w, SCREEN.h], dpi: 96, primary: true }], devices: { power: POWER } };
    app = await startWithScenario(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, scenario, {
      compositor: true,
      windowManager: true,
    });
  });
  afterAll(async () => {
    below?.kill();
    await app?.close();
  });

  it("leaves the screen beside the pill clear once it has ended", async () => {
    // A plain dark window under the tarnel: the pill's outline shows on it,
    // and anything left of the notice would too.
    below = spawn("xev", ["-rv", "-geometry", `${SCREEN.w}x200+0+0`, "-name", "below"], { env: onDisplay(app), stdio: "ignore" });
    await until(
      () => xdotool(app, "search", "--onlyvisible", "--name", "^below$").then(() => true, () => false),
      (v) => v,
    );
    await app.waitFor("main", `${TARNEL_WIDTH} <= 62`, true);
    const main = (await app.windows()).find((w) => w.label === "main")!;
    await xdotool(app, "windowraise", String((main as { xid?: number }).xid));

    // The pill's box on the screen, and the strip right of it to the
    // notice's widest reach and beyond, under the dark window's title bar.
    const pillRight = await app.evaluate<number>("main", "Math.ceil(document.querySelector('[data-tarnel-content]').getBoundingClientRect().right)");
    const strip = { left: main.x + pillRight + 8, right: main.x + main.width + 40, top: 22, bottom: 90 };
    const lit = async (name: string) => {
      const px = await screenPixels(app, name, SCREEN.w);
      const found: number[][] = [];
      for (let y = strip.top; y < strip.bottom; y++)
        for (let x = strip.left; x < strip.right; x++) if (Math.max(...px(x, y)) > 12) found.push([x, y, ...px(x, y)]);
      return found;
    };
    expect(await lit("notice-before.png")).toEqual([]);

    await app.world({ devices: { power: { ...POWER, acLine: 1, batteryFlag: 8 } } });
    await app.waitFor("main", `${TARNEL_WIDTH} > 200`, true);
    await screenShot(app, "notice-charging.png");
    await app.waitFor("main", `${TARNEL_WIDTH} <= 62`, true);
    // The closing's last frames reach the screen a moment after the page's
    // box settles, and what they leave is swept once the shape has settled.
    const left = await until(() => lit("notice-after.png"), (v) => v.length === 0, 15_000, 250).catch(() => null);
    expect(left ?? (await lit("notice-after.png")).slice(0, 10)).toEqual([]);
  });
});
