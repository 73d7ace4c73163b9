// The memory soak's views that need more of the desktop than the tarnel
// itself: the lyrics (a stub of the lyrics and translation services), the
// file panel and the crop editor (files dragged from a drag source of our
// own), the charging notice (UPower on a system bus of dbusmock's), the timer
// (GNOME Clocks, read through the accessibility bus) and the radial ring (a
// drag of files on the desktop). Each cycle is real input and ends where it
// began: the view closed, the shape at rest.
import { execFile, spawn } from "node:child_process";
import { statSync } from "node:fs";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { centreOf, clickOn, dragSourceProgram, glide, showDragSource, sleep, steady, xdotool } from "./helpers";
import { startLyricsStub } from "./lyricsStub";
import { plugCharger, startBatteryBus, type MockSystemBus } from "./mockSystemBus";
import { bothReadUnplugged, recordPowerReaders } from "./powerReaders";
import { startXvfb, stop, type NativeApp } from "./native";
import type { RealDesktop } from "./realDesktop";
import { clickAway, clickTo, closeAll, has, openPlayer, SCREEN, settled, type View } from "./soakSteps";

const run = promisify(execFile);
const here = path.dirname(fileURLToPath(import.meta.url));

// Page code, installed once a page (a wrapper a cycle would stack up): keeps
// the drag events the page is sent, for the views to wait on. Only the
// messages that can be those are looked into, so the spectrum's many events
// a second cost a comparison.
const PROBE = `(() => {
  if (window.__soak) return true;
  const seen = (window.__soak = { drags: [] });
  const bridge = window.__TARNEL_BRIDGE__;
  const receive = bridge.receive;
  bridge.receive = (m) => {
    try {
      const msg = typeof m === "string" ? (m.includes("drag-drop") ? JSON.parse(m) : null) : m;
      if (msg?.kind === "event" && msg.event === "tarnel://drag-drop") seen.drags.push(msg.payload?.type);
    } catch {
      // not ours to read
    }
    return receive(m);
  };
  return true;
})()`;

export const watchPage = (app: NativeApp) => app.evaluate("main", PROBE);

// --- files dragged from a program of our own ---

// The source's window and where the drag is pressed on it.
const SOURCE: [number, number] = [120, 280];
const PRESS: [number, number] = [180, 340];

/** Drags `files` from the source onto the tarnel's shape and drops them there, as the file drop tests do. */
async function dropOnTarnel(app: NativeApp, files: string[]) {
  await watchPage(app);
  const source = await showDragSource(app, ...SOURCE, files);
  try {
    const target = await steady(() => centreOf(app, "[data-tarnel-content]"), 60);
    await xdotool(app, "mousemove", ...PRESS.map(String));
    await app.evaluate("main", "window.__soak.drags.length = 0");
    await xdotool(app, "mousedown", "1");
    await glide(app, PRESS, target, 10);
    // The window takes the pointer once it is over the shape; the next move
    // tells the page where the drag is, and the release drops there.
    await app.waitForWindow("main", (w) => !w.ignoreCursor);
    await xdotool(app, "mousemove", String(target[0] + 1), String(target[1]));
    await app.waitFor("main", "window.__soak.drags.some((t) => t === 'enter' || t === 'over')", true);
    await xdotool(app, "mouseup", "1");
    // the source hands its data over before it may go
    await app.waitFor("main", "window.__soak.drags.includes('drop')", true);
  } catch (err) {
    // a drag that went wrong leaves no button down for the next cycle
    await xdotool(app, "mouseup", "1").catch(() => undefined);
    throw err;
  } finally {
    source.kill();
  }
}

/** A work folder with a folder of one note and a small JPEG photo in it. */
async function workFolder() {
  const dir = await mkdtemp(path.join(tmpdir(), "tarnel-soak-files-"));
  await mkdir(path.join(dir, "Holiday"));
  await writeFile(path.join(dir, "Holiday", "notes.txt"), "sea and sand\n");
  await run("ffmpeg", ["-v", "error", "-f", "lavfi", "-i", "color=c=orange:s=640x480", "-frames:v", "1", path.join(dir, "photo.jpg")]);
  return { dir, folder: path.join(dir, "Holiday"), photo: path.join(dir, "photo.jpg"), close: () => rm(dir, { recursive: true, force: true }) };
}

const PANEL_TILE = (id: string) => `[data-file-panel] [data-action-id="${id}"]`;

function filesView(): View {
  let work: Awaited<ReturnType<typeof workFolder>>;
  return {
    name: "files",
    async stage() {
      dragSourceProgram(); // missing, the run ends here rather than in its first cycle
      work = await workFolder();
      return { settings: { fileDrop: true }, close: () => work.close() };
    },
    async cycle(app) {
      await dropOnTarnel(app, [work.folder]);
      await app.waitFor("main", has(PANEL_TILE("zip")), true);
      await settled(app);
      await clickOn(app, "[data-file-panel] button[aria-label='Close']");
      await app.waitFor("main", has("[data-file-panel]"), false);
      await settled(app);
    },
  };
}

function cropView(): View {
  let work: Awaited<ReturnType<typeof workFolder>>;
  let before = "";
  const fingerprint = () => {
    const s = statSync(work.photo);
    return `${s.size} ${s.mtimeMs}`;
  };
  return {
    name: "crop",
    async stage() {
      dragSourceProgram(); // missing, the run ends here rather than in its first cycle
      work = await workFolder();
      before = fingerprint();
      return { settings: { fileDrop: true }, close: () => work.close() };
    },
    async cycle(app) {
      await dropOnTarnel(app, [work.photo]);
      await app.waitFor("main", has(PANEL_TILE("crop")), true);
      await settled(app);
      // the editor with the photo's preview drawn in it
      await clickTo(app, PANEL_TILE("crop"), "[data-crop-editor] [data-crop-frame]");
      await clickOn(app, "[data-crop-editor] button[aria-label='Tutup']");
      await app.waitFor("main", has("[data-crop-editor], [data-file-panel]"), false);
      await settled(app);
      // Closed, not applied: the photo is as it was.
      if (fingerprint() !== before) throw new Error(`the crop editor's close changed ${work.photo}`);
    },
  };
}

// --- the radial ring ---

function radialView(): View {
  let work: Awaited<ReturnType<typeof workFolder>>;
  const ring = "!!document.querySelector('[data-radial-root] [data-action-id=\"zip\"]')";
  return {
    name: "radial",
    async stage() {
      dragSourceProgram(); // missing, the run ends here rather than in its first cycle
      work = await workFolder();
      return { settings: { fileDrop: true, fileMenuStyle: "radial" }, close: () => work.close() };
    },
    async cycle(app) {
      const parked = (w: { width: number }) => w.width === 32;
      await app.waitForWindow("radial", parked);
      const source = await showDragSource(app, ...SOURCE, [work.folder]);
      try {
        await xdotool(app, "mousemove", ...PRESS.map(String));
        await xdotool(app, "mousedown", "1");
        await sleep(150); // the radial watcher (every 8 ms) sees the press where it began, as the ring's tests wait
        let at = await glide(app, PRESS, [PRESS[0] + 24, PRESS[1]], 40);
        await app.waitForWindow("radial", (w) => w.width === SCREEN.w);
        // On towards the ring, as a user goes on moving, until it shows (the
        // drag may enter the window more than once as it is raised).
        for (let i = 0; i < 40 && !(await app.evaluate<boolean>("radial", ring)); i++) at = await glide(app, at, [at[0] + 4, at[1]], 30);
        await app.waitFor("radial", ring, true, 5_000);
        // Out of the ring the window lets the pointer through, and the
        // release there falls on no slice: the ring goes and the window parks.
        await glide(app, at, [SCREEN.w - 10, SCREEN.h - 10], 5);
        await app.waitForWindow("radial", (w) => w.width === SCREEN.w && w.ignoreCursor);
        await xdotool(app, "mouseup", "1");
        await app.waitForWindow("radial", parked);
        await app.waitFor("radial", has("[data-radial-root]"), false);
      } catch (err) {
        await xdotool(app, "mouseup", "1").catch(() => undefined);
        throw err;
      } finally {
        source.kill();
      }
      await settled(app);
    },
  };
}

// --- the lyrics ---

function lyricsView(): View {
  return {
    name: "lyrics",
    async stage() {
      const stub = await startLyricsStub();
      return { env: stub.env, close: () => stub.close() };
    },
    async cycle(app) {
      await openPlayer(app);
      await settled(app);
      await clickTo(app, "[data-expanded-player] button[aria-label='Lirik']", "[data-lyrics-panel] [data-lyric-line]");
      await clickOn(app, "[data-lyrics-panel] button[aria-label='Pemutar musik']");
      await app.waitFor("main", has("[data-expanded-player]"), true);
      await closeAll(app);
    },
  };
}

// --- the charging notice ---

// Counts the charging notice's showings as the page mounts them: on a
// loaded machine its 3.2 s can pass between two of the soak's looks.
const NOTICE_PROBE = `(() => {
  if (window.__soakNotices) return true;
  const seen = (window.__soakNotices = { shown: 0 });
  let was = false;
  new MutationObserver(() => {
    const now = !!document.querySelector('[data-battery-hud="charging"]');
    if (now && !was) seen.shown++;
    was = now;
  }).observe(document.body, { childList: true, subtree: true });
  return true;
})()`;

function noticeView(): View {
  let bus: MockSystemBus;
  return {
    name: "notice",
    async stage() {
      bus = await startBatteryBus();
      return { env: { DBUS_SYSTEM_BUS_ADDRESS: bus.address }, close: () => bus.close() };
    },
    async cycle(app) {
      await recordPowerReaders(app);
      await app.evaluate("main", NOTICE_PROBE);
      await bothReadUnplugged(app);
      const shown = await app.evaluate<number>("main", "window.__soakNotices.shown");
      await plugCharger(bus, true);
      await app.waitFor("main", `window.__soakNotices.shown > ${shown}`, true);
      await settled(app);
      // shown for 3.2 s, then gone by itself
      await app.waitFor("main", has("[data-battery-hud]"), false);
      await settled(app);
      await plugCharger(bus, false);
      await bothReadUnplugged(app);
    },
  };
}

// --- the timer, mirrored from GNOME Clocks ---

const pressScript = path.join(here, "native", "clocks_press.py");
const TIMER = "[data-timer-view]";

function timersView(): View {
  let env: NodeJS.ProcessEnv = {};
  // Presses a shown button of Clocks' timer list through the accessibility
  // bus, as a user's click would (waits for the button to show).
  const press = (button: string) => run("/usr/bin/python3", [pressScript, button], { env, timeout: 90_000 });
  return {
    name: "timers",
    async stage(desktop: RealDesktop) {
      // Clocks starts on its timer page with one five-minute timer. It runs
      // on a screen of its own for the whole run: the tarnel reads it through
      // the accessibility bus, not the screen, and each build's screen comes
      // and goes with the build.
      const settings = path.join(desktop.env.XDG_CONFIG_HOME!, "glib-2.0", "settings");
      await mkdir(settings, { recursive: true });
      await writeFile(
        path.join(settings, "keyfile"),
        "[org/gnome/clocks]\ntimers=[{'duration': <int32 300>, 'name': <'Tea'>}]\n\n[org/gnome/clocks/state/window]\npanel-id='timer'\n",
      );
      const screen = await startXvfb("1024x768");
      env = { ...desktop.env, DISPLAY: screen.display, GSETTINGS_BACKEND: "keyfile" };
      const clocks = spawn("gnome-clocks", [], { stdio: "ignore", env: { ...env, GDK_BACKEND: "x11", GTK_A11Y: "atspi" } });
      return {
        async close() {
          await stop(clocks);
          await stop(screen.proc);
        },
      };
    },
    async cycle(app) {
      await press("Start");
      // With music playing the timer comes in the bubble beside the shape; a
      // tap there puts it in the shape, and a click on that opens it.
      await app.waitFor("main", has(`[data-tarnel-bubble] ${TIMER}`), true, 60_000);
      await settled(app);
      await clickTo(app, "[data-tarnel-bubble]", '[data-timer-view="compact"]');
      await clickTo(app, "[data-tarnel-content]", '[data-timer-view="expanded"]');
      await clickAway(app);
      await app.waitFor("main", has('[data-timer-view="compact"]'), true);
      await settled(app);
      // The player back in the shape (its bubble tapped), as it began.
      await clickTo(app, "[data-tarnel-bubble]", `[data-tarnel-bubble] ${TIMER}`);
      // Paused and reset in Clocks: the timer is back at five minutes, and
      // the tarnel lets go of it once its value no longer follows.
      await press("Pause");
      await press("Reset");
      await app.waitFor("main", has(TIMER), false);
      await settled(app);
    },
  };
}

export const MORE_VIEWS: View[] = [lyricsView(), filesView(), cropView(), noticeView(), timersView(), radialView()];
