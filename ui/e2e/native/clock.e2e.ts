// The real executable with a simulated Clock app running a timer: the tarnel
// shows it counting down, and a tap on the expanded timer's pause button
// pauses the simulated timer (the watcher's next reports say so).
import { readFileSync, statSync } from "node:fs";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { formatTimerText } from "../../src/clock/format";
import { clickAt, clickOn, screenShot, sleep, until } from "../helpers";
import { IDENTIFIER, nativeExecutable, startWithScenario, type NativeApp } from "../native";

const exe = nativeExecutable();

const compactText = `document.querySelector('[data-timer-view="compact"]')?.textContent?.trim() ?? null`;

describe.skipIf(!exe)("a running Clock timer", () => {
  let app: NativeApp;
  beforeAll(async () => {
    app = await startWithScenario(
      exe!,
      { tarnelEnabled: true, languageChosen: true, language: "en" },
      {
        monitors: [{ rect: [0, 0, 1280, 720], primary: true }],
        clockApp: { timers: [{ label: "Timer 1", total: 600, remaining: 300, running: true }] },
      },
      { compositor: true },
    );
  });
  afterAll(async () => {
    await app?.close();
  });

  it("shows it counting down and pauses it with a tap", async () => {
    let first: string | null = null;
    for (let i = 0; i < 100 && !first; i++) {
      first = await app.evaluate<string | null>("main", compactText);
      if (!first) await sleep(100);
    }
    expect(first).toMatch(/^(5:00|4:[45]\d)$/);
    const later = await until(() => app.evaluate<string>("main", compactText), (t) => t < first!).catch(() => null);
    expect(later! < first!).toBe(true);

    await screenShot(app, "native-clock-compact.png");

    // Tap the shape, then the pause button, as a user would.
    const main = (await app.windows()).find((w) => w.label === "main")!;
    const centre = Math.round(main.x + main.width / 2);
    await clickAt(app, centre, 24);
    await app.waitFor("main", `!!document.querySelector('[data-timer-view="expanded"]')`, true);
    // aimed once the view's entrance is over
    await clickOn(app, '[aria-label="Jeda timer"]');
    await app.waitFor("main", `!!document.querySelector('[aria-label="Lanjutkan timer"]')`, true);

    // The simulated Clock timer itself stands still now: the watcher's dump,
    // rewritten every 2 s in the private temporary folder, reads it paused.
    const dumpFile = path.join(app.home, "runtime", IDENTIFIER, "tarnel_clock_debug.txt");
    const pausedLine = "running=[Some(false)]";
    const readDump = () => {
      try {
        return readFileSync(dumpFile, "utf8");
      } catch {
        return "";
      }
    };
    const dump = await until(readDump, (d) => d.includes(pausedLine), 15_000).catch(readDump);
    expect(dump).toContain("state=visible");
    expect(dump).toContain(pausedLine);
    expect(statSync(path.dirname(dumpFile)).mode & 0o777).toBe(0o700);
    // The page froze its own count at the tap; once the toggle's quiet time
    // is over it takes the paused app's value, which may be a second lower.
    // Only then must the shown time stand still.
    const paused = Number(/^parsed=\[(\d+)\]$/m.exec(dump)?.[1]);
    const label = `document.querySelector('[role="timer"]').getAttribute('aria-label')`;
    await app.waitFor("main", label, formatTimerText(paused));
    const shown1 = await app.evaluate<string>("main", label);
    await sleep(2000);
    expect(await app.evaluate<string>("main", label)).toBe(shown1);
    await screenShot(app, "native-clock-paused.png");
    expect(app.output()).not.toMatch(/Clock:/);
  });
});
