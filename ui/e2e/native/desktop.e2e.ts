// The real executable on an X11 desktop with a real window manager (openbox)
// and no simulated world: it steps aside while a program named like the
// player is the active window, reserves its strip of the work area while
// asked to, and raises the radial ring for a real drag of files from another
// program (a drag source of our own, driven with xdotool), not for text; and
// its windows carry the program's own class.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { copyFile, mkdir } from "node:fs/promises";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { onDisplay, until, xdotool as xdotoolOn } from "../helpers";
import { nativeExecutable, startNative, type NativeApp } from "../native";

const exe = nativeExecutable();
const run = promisify(execFile);

describe.skipIf(!exe)("the tarnel on a real X11 desktop", () => {
  let app: NativeApp;
  const programs: ChildProcess[] = [];
  const xdotool = (...args: string[]) => xdotoolOn(app, ...args);
  const dragSource = () => path.join(path.dirname(exe!), "tarnel_drag_source");

  // Starts a program on the display; resolves once its window is mapped.
  async function program(file: string, args: string[]): Promise<ChildProcess> {
    const proc = spawn(file, args, { env: { ...onDisplay(app), GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" } });
    programs.push(proc);
    await new Promise<void>((resolve, reject) => {
      let out = "";
      proc.stdout!.on("data", (d: Buffer) => {
        out += d.toString();
        if (out.includes("ready")) resolve();
      });
      proc.on("exit", (code) => reject(new Error(`${file} ended with ${code}`)));
    });
    return proc;
  }
  const xprop = async (...args: string[]) => (await run("xprop", args, { env: onDisplay(app) })).stdout;
  // The managed window of a program (the window manager's list, by _NET_WM_PID), activated.
  async function activate(proc: ChildProcess) {
    const id = await until(
      async () => {
        const ids = (await xprop("-root", "_NET_CLIENT_LIST")).match(/0x[0-9a-f]+/g) ?? [];
        for (const w of ids) if ((await xprop("-id", w, "_NET_WM_PID").catch(() => "")).endsWith(` ${proc.pid}\n`)) return w;
        return "";
      },
      (w) => w !== "",
      20_000,
    );
    await xdotool("windowactivate", "--sync", id);
  }
  const workArea = async () =>
    (await xprop("-root", "_NET_WORKAREA")).replace(/.*= /, "").split(",").slice(0, 4).map(Number);
  const saveSettings = (settings: Record<string, unknown>) =>
    app.evaluate(
      "main",
      `(window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify(
         { id: 2147483000, cmd: "settings_save", args: { settings: ${JSON.stringify(settings)} } })), true)`,
    );

  beforeAll(async () => {
    app = await startNative(
      exe!,
      {
        tarnelEnabled: true,
        languageChosen: true,
        language: "en",
        reserveWorkArea: true,
        fileDrop: true,
        fileMenuStyle: "radial",
      },
      { windowManager: true },
    );
    await app.waitForOutput(/\[desktop\] real: .*foreground program/);
  }, 60_000);
  afterAll(async () => {
    for (const p of programs) p.kill();
    await app?.close();
  });

  it("hides while the player's program is active and comes back for another", async () => {
    await app.waitForWindow("main", (w) => w.visible);
    const folder = path.join(app.home, "programs");
    await mkdir(folder, { recursive: true });
    // A program is known by its executable's file name: a copy named like the player.
    const player = path.join(folder, "spotify");
    await copyFile(dragSource(), player);
    const playerProc = await program(player, ["40", "400", folder]);
    const otherProc = await program(dragSource(), ["300", "400", folder]);

    await activate(playerProc);
    await app.waitForWindow("main", (w) => !w.visible);
    await activate(otherProc);
    await app.waitForWindow("main", (w) => w.visible);
    await activate(playerProc);
    await app.waitForWindow("main", (w) => !w.visible);
    await activate(otherProc);
    await app.waitForWindow("main", (w) => w.visible);
    for (const p of [playerProc, otherProc]) p.kill();
  }, 60_000);

  it("keeps the strip free in the work area while asked, and gives it back", async () => {
    // The page tells its height; the strip reaches that far down.
    const reserved = await until(workArea, ([, top]) => top > 0, 20_000);
    expect(reserved[0]).toBe(0);
    expect(reserved[1] + reserved[3]).toBe(720);
    await saveSettings({ reserveWorkArea: false });
    await until(workArea, (wa) => wa.join() === "0,0,1280,720", 20_000);
    await saveSettings({ reserveWorkArea: true });
    await until(workArea, (wa) => wa.join() === reserved.join(), 20_000);
  }, 60_000);

  // Presses on a drag source at (120, 280) and drags away in steps.
  async function dragFrom(args: string[], whileHeld: () => Promise<void>) {
    const flags = args[0] === "--text" ? args.splice(0, 1) : [];
    const source = await program(dragSource(), [...flags, "120", "280", ...args]);
    await xdotool("mousemove", "180", "340");
    await xdotool("mousedown", "1");
    try {
      for (let i = 1; i <= 10; i++) await xdotool("mousemove", String(180 + 25 * i), "340");
      await whileHeld();
    } finally {
      await xdotool("mouseup", "1").catch(() => undefined);
      source.kill();
    }
  }

  it("raises the ring for a drag of a real folder from another program, not for text", async () => {
    await app.waitForOutput("[radial] jendela dibuat");
    const folder = path.join(app.home, "dragged folder");
    await mkdir(folder, { recursive: true });
    // Text first: had it raised the ring, its line would come before the folder's.
    await dragFrom(["--text", "some", "words"], async () => {});
    await app.waitForWindow("radial", (w) => w.width === 32);
    await dragFrom([folder], async () => {
      await app.waitForWindow("radial", (w) => w.width === 1280 && w.visible);
      await app.waitForOutput(/\[radial\] overlay aktif di \(\d+, 340\)/);
      // Let go where the ring cannot be, wherever the drag was first seen:
      // files dropped on the ring open its menu, which keeps it raised. The
      // ring stays clear of the monitor's edges, and the window lets the
      // pointer through once the ring is left.
      await xdotool("mousemove", "1270", "710");
      await app.waitForWindow("radial", (w) => w.ignoreCursor);
    });
    await app.waitForWindow("radial", (w) => w.width === 32);
    expect(app.output().match(/overlay aktif/g)?.length).toBe(1);
  }, 60_000);

  it("names every window of its own after the program", async () => {
    await app.waitForOutput("[radial] jendela dibuat");
    // Every window of the display with its class: `0x.. "title": ("name" "Class")`.
    const tree = (await run("xwininfo", ["-root", "-tree"], { env: onDisplay(app) })).stdout;
    const ours: string[] = [];
    for (const [, id, name, klass] of tree.matchAll(/(0x[0-9a-f]+) .*?\("([^"]*)" "([^"]*)"\)/g))
      if ((await xprop("-id", id, "_NET_WM_PID").catch(() => "")).endsWith(` ${app.pid}\n`)) ours.push(`${name} ${klass}`);
    // The tarnel, the radial ring, the tray's status icon and the toolkit's
    // hidden leader window at least (the status icon's class is not capitalised).
    expect(ours.length).toBeGreaterThanOrEqual(4);
    expect(new Set(ours.map((c) => c.toLowerCase()))).toEqual(new Set(["solvotarnel solvotarnel"]));
  }, 60_000);
});
