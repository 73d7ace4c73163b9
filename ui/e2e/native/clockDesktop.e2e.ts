// The Clock mirror in the real executable against a real GNOME Clocks: no
// scenario, a private session bus of the test's own (whose accessibility bus
// its launcher brings), and GNOME Clocks on the executable's display with one
// timer seeded in its settings. A timer started in Clocks shows in the tarnel
// counting down, and a tap on the tarnel's pause button pauses it in Clocks.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { readFileSync } from "node:fs";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clickAt, clickOn, screenShot, until } from "../helpers";
import { IDENTIFIER, nativeExecutable, startNative, type NativeApp } from "../native";
import { startSessionBus } from "../sessionBus";

const exe = nativeExecutable();
const run = promisify(execFile);
const pressScript = path.join(path.dirname(fileURLToPath(import.meta.url)), "clocks_press.py");

// Ends a child and waits for it to be gone.
async function end(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await gone;
}

const compactText = `document.querySelector('[data-timer-view="compact"]')?.textContent?.trim() ?? null`;

describe.skipIf(!exe)("the Clock mirror against a real GNOME Clocks", () => {
  let app: NativeApp;
  let dir: string;
  let bus: ChildProcess | undefined;
  let clocks: ChildProcess | undefined;
  let env: NodeJS.ProcessEnv;

  // Presses a shown button of Clocks' timer list, as a user's click would.
  const press = (button: string) => run("/usr/bin/python3", [pressScript, button], { env, timeout: 90_000 });
  const dump = () => {
    try {
      return readFileSync(path.join(app.home, "runtime", IDENTIFIER, "tarnel_clock_debug.txt"), "utf8");
    } catch {
      return "";
    }
  };

  beforeAll(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "tarnel-clocks-"));
    const address = `unix:path=${dir}/bus`;
    await mkdir(`${dir}/config/glib-2.0/settings`, { recursive: true });
    await writeFile(
      `${dir}/config/glib-2.0/settings/keyfile`,
      "[org/gnome/clocks]\ntimers=[{'duration': <int32 300>, 'name': <'Tea'>}]\n\n" +
        "[org/gnome/clocks/state/window]\npanel-id='timer'\n",
    );
    env = {
      PATH: process.env.PATH ?? "/usr/bin:/bin",
      HOME: dir,
      // the accessibility bus's launcher keeps its socket here
      XDG_RUNTIME_DIR: dir,
      XDG_CONFIG_HOME: `${dir}/config`,
      DBUS_SESSION_BUS_ADDRESS: address,
      GSETTINGS_BACKEND: "keyfile",
    };
    bus = await startSessionBus(address, env);

    app = await startNative(
      exe!,
      { tarnelEnabled: true, languageChosen: true, language: "en" },
      // a window manager keeps the always-on-top tarnel above the Clocks window
      { compositor: true, windowManager: true, env: { DBUS_SESSION_BUS_ADDRESS: address } },
    );
    env.DISPLAY = app.display;
    clocks = spawn("gnome-clocks", [], { stdio: "ignore", env: { ...env, GDK_BACKEND: "x11", GTK_A11Y: "atspi" } });
  }, 120_000);
  afterAll(async () => {
    await end(clocks);
    await app?.close();
    await end(bus);
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it("says the Clock app is real", async () => {
    await app.waitForOutput(/\[desktop\] real: .*Clock app \(AT-SPI, GNOME Clocks/);
  });

  it("mirrors a timer started in Clocks and pauses it there with a tap", async () => {
    await press("Start");
    const first = await until(() => app.evaluate<string | null>("main", compactText), (t) => !!t, 60_000);
    expect(first).toMatch(/^(5:00|4:[0-5]\d)$/);
    await until(() => app.evaluate<string>("main", compactText), (t) => t < first!, 30_000);
    await screenShot(app, "native-clock-gnome-clocks.png");

    const main = (await app.windows()).find((w) => w.label === "main")!;
    await clickAt(app, Math.round(main.x + main.width / 2), 24);
    await app.waitFor("main", `!!document.querySelector('[data-timer-view="expanded"]')`, true);
    await clickOn(app, '[aria-label="Jeda timer"]');
    await app.waitFor("main", `!!document.querySelector('[aria-label="Lanjutkan timer"]')`, true);

    // Clocks itself shows the timer paused now: its shown button is Start
    // again, as the watcher's reading of its window says.
    const paused = await until(dump, (d) => d.includes("running=[Some(false)]"), 30_000);
    expect(paused).toContain("state=visible");
    expect(paused).toMatch(/^--- nama elemen ---\n\d\d:\d\d:\d\d\nStart\n/m);
  });
});
