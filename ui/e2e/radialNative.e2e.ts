// The radial overlay in the real executable under Xvfb with a compositing
// manager: a simulated desktop icon view covers the screen, the real pointer
// (xdotool) drags on it, and the `radial` window comes up over the monitor
// and parks after the release. With real files dragged from a drag source of
// our own (an XDND drag), the ring is drawn over the desktop (checked on the
// screen's pixels), the drag passes through the window outside the ring,
// and a release on a slice runs that action on the files.
import { execFile, type ChildProcess } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { glide, screenPixels, showDragSource, sleep as pause, until, xdotool as xdotoolOn } from "./helpers";
import { nativeExecutable, startWithScenario, type NativeApp, type WindowInfo } from "./native";

const exe = nativeExecutable();
const run = promisify(execFile);
const SCREEN = { w: 1280, h: 720 };

const SCENARIO = {
  monitors: [{ rect: [0, 0, 1280, 720], work: [0, 0, 1280, 720], dpi: 96, primary: true }],
  windows: [
    { hwnd: 0x11, class: "SysListView32", rect: [0, 0, 1280, 720], parent: 0x10 },
    { hwnd: 0x10, class: "Progman", rect: [0, 0, 1280, 720] },
  ],
};

// The drag source's window and the press point on it.
const SOURCE = { x: 120, y: 280, size: 120 };
const PRESS = { x: 180, y: 340 };

// The web processes the executable started, newest first.
function webProcesses(parent: number): number[] {
  const found: { pid: number; start: number }[] = [];
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      const comm = stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"));
      if (Number(fields[1]) === parent && comm.startsWith("WebKitWebProces"))
        found.push({ pid: Number(name), start: Number(fields[19]) });
    } catch {
      // ended meanwhile
    }
  }
  return found.sort((a, b) => b.start - a.start || b.pid - a.pid).map((p) => p.pid);
}

describe.skipIf(!exe)("radial overlay on the real display", () => {
  let app: NativeApp;
  let work: string;
  let source: { proc: ChildProcess; lines: string[] } | null = null;
  const xdotool = (...args: string[]) => xdotoolOn(app, ...args);
  // The radial window as the shell reports it, once `ok` holds of it.
  const radial = (ok: (w: WindowInfo) => boolean, ms?: number) => app.waitForWindow("radial", ok, ms);

  // A screenshot of the root window as the compositing manager shows it.
  const screen = (name: string) => screenPixels(app, `native-radial-${name}.png`, SCREEN.w);

  // Shows the drag source offering the files; resolves once it is mapped.
  async function showSource(files: string[]) {
    source?.proc.kill();
    const lines: string[] = [];
    const proc = await showDragSource(app, SOURCE.x, SOURCE.y, files, (l) => lines.push(l));
    source = { proc, lines };
  }

  // Moves the pointer in steps of at most 10 px.
  let pointer = { x: 0, y: 0 };
  async function moveTo(x: number, y: number, stepMs = 15) {
    await glide(app, [pointer.x, pointer.y], [x, y], stepMs);
    pointer = { x, y };
  }

  // Presses on the source and drags right until the overlay is raised; the
  // XDND drag enters it while it takes the pointer and the ring shows.
  // Resolves with the ring's centre on the screen.
  async function dragFromSource(): Promise<{ x: number; y: number }> {
    await xdotool("mousemove", String(PRESS.x), String(PRESS.y));
    pointer = { ...PRESS };
    await pause(100);
    await xdotool("mousedown", "1");
    await pause(150); // the 8 ms watcher sees the press where it began
    await moveTo(PRESS.x + 24, PRESS.y, 40);
    await radial((w) => w.width === SCREEN.w);
    // On towards the ring, as a user goes on moving, until the ring shows
    // (the drag may enter the window more than once as it is raised).
    const shown = "!!document.querySelector('[data-radial-root] [data-action-id=\"zip\"]')";
    for (let i = 0; i < 40 && !(await app.evaluate<boolean>("radial", shown)); i++) await moveTo(pointer.x + 4, pointer.y, 30);
    await app.waitFor("radial", shown, true, 5_000);
    const [x, y] = await app.evaluate<[number, number]>(
      "radial",
      `(() => { const r = document.querySelector('[data-radial-root]').getBoundingClientRect();
        return [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)]; })()`,
    );
    return { x, y };
  }

  // Moves onto a point of the ring and waits until the window takes the pointer there.
  async function into(x: number, y: number) {
    await moveTo(x, y);
    await radial((w) => w.ignoreCursor === false);
    await moveTo(x + 2, y); // the drag tells the window where it is now
    await pause(200);
  }

  const listing = () => readdirSync(work).sort();

  beforeAll(async () => {
    work = await mkdtemp(path.join(tmpdir(), "tarnel-radial-"));
    await mkdir(path.join(work, "Holiday"));
    await writeFile(path.join(work, "Holiday", "notes.txt"), "sea and sand\n");
    app = await startWithScenario(
      exe!,
      { tarnelEnabled: true, fileDrop: true, fileMenuStyle: "radial", languageChosen: true, language: "en" },
      SCENARIO,
      { compositor: true },
    );
  });
  afterAll(async () => {
    source?.proc.kill();
    await app?.close();
    if (work) await rm(work, { recursive: true, force: true });
  });
  // A test that failed mid-drag left the button down: release it and let the
  // window park, so the next test starts from where it expects.
  afterEach(async ({ task }) => {
    if (task.result?.state !== "fail" || !app) return;
    await xdotool("mouseup", "1");
    await radial((w) => w.width === 32).catch(() => undefined);
  });

  it("is made parked, raised over the monitor by a drag on the desktop and parked after the release", async () => {
    // Built, then told to let the mouse through: wait for both.
    const parked = await radial((w) => w.width === 32 && w.ignoreCursor);
    expect(parked).toMatchObject({ x: 0, y: 0, ignoreCursor: true, skipTaskbar: true, above: true });
    await app.waitForOutput("[radial] jendela dibuat (diparkir 32x32)");

    await xdotool("mousemove", "400", "300");
    await xdotool("mousedown", "1");
    await pause(100); // the 8 ms watcher sees the press where it began
    await xdotool("mousemove", "415", "300");
    await pause(50);
    await xdotool("mousemove", "430", "300");
    const raised = await radial((w) => w.width === 1280);
    expect(raised).toMatchObject({ x: 0, y: 0, height: 720 });
    await app.waitForOutput(/\[radial\] overlay aktif di \(\d+, 300\)/);

    await pause(100);
    await xdotool("mousemove", "1270", "710");
    await pause(700);
    await xdotool("mouseup", "1");
    // Parked 450 ms after a release outside the ring.
    const again = await radial((w) => w.width === 32);
    expect(again).toMatchObject({ x: 0, y: 0, height: 32, ignoreCursor: true });
  });

  // The click must fall inside the 450 ms the window still covers the
  // monitor after the release; a machine too loaded to send it then did not
  // test that, and the whole drag is made again (the last check says which).
  it("draws the ring over the desktop; outside it the drag and a click reach the window below", { retry: 2 }, async () => {
    await radial((w) => w.width === 32);
    await showSource([path.join(work, "Holiday")]);
    const before = await screen("before");

    const ring = await dragFromSource();
    // The ring sits ahead of the drag, clear of the source.
    expect(ring.x).toBeGreaterThan(SOURCE.x + SOURCE.size + 160);
    await into(ring.x, ring.y + 100); // on a lower slice: the zip slice on top stays unlit
    // The top (zip) slice's light face, between the inner edge and the label,
    // and near its outer edge, once the springs have brought it there; the
    // ring's surround shows the desktop unchanged.
    const light = ([r, g, b]: number[]) => r > 200 && g > 200 && b > 200;
    const during = await until(
      () => screen("ring"),
      (px) => [-70, -138].every((dy) => light(px(ring.x, ring.y + dy))),
    ).catch(() => screen("ring"));
    for (const dy of [-70, -138]) {
      const [r, g, b] = during(ring.x, ring.y + dy);
      expect([dy, r > 200 && g > 200 && b > 200, [r, g, b]]).toEqual([dy, true, [r, g, b]]);
      expect(before(ring.x, ring.y + dy)).not.toEqual(during(ring.x, ring.y + dy));
    }
    for (const [x, y] of [
      [ring.x + 200, ring.y + 200],
      [40, 650],
      [1200, 100],
    ])
      expect([x, y, during(x, y)]).toEqual([x, y, before(x, y)]);

    // Out of the ring (the grace is long over) the window lets the pointer
    // through: the drag reaches the source below and is dropped there.
    await moveTo(PRESS.x, PRESS.y);
    await radial((w) => w.width === SCREEN.w && w.ignoreCursor);
    await moveTo(PRESS.x + 2, PRESS.y);
    await pause(300);
    const presses = () => source!.lines.filter((l) => l === "press 1").length;
    expect(presses()).toBe(1);
    // Release, and click as soon as the drop is done, while the window still
    // covers the monitor (it parks 450 ms after the release).
    const t0 = Date.now();
    await xdotool("mouseup", "1", "sleep", "0.15", "click", "1");
    const sent = Date.now() - t0;
    // The click fell while the window still covered the monitor: sent well
    // inside the 450 ms (a loaded machine may be slower to run xdotool), or
    // the window still covering it once xdotool is done.
    const covering = (await app.windows()).find((w) => w.label === "radial")?.width === SCREEN.w;
    await until(presses, (n) => n >= 2).catch(() => undefined);
    expect(source!.lines).toContain("received");
    expect(presses()).toBe(2);
    expect({ sent, covering }).toSatisfy(() => sent < 400 || covering);
    // Released outside the ring: the menu is gone at once, the window parks.
    await radial((w) => w.width === 32);
    await app.waitFor("radial", "!!document.querySelector('[data-radial-root]')", false);
    expect(listing()).toEqual(["Holiday"]);
  });

  it("a release on a slice runs that action on the dragged files", async () => {
    await showSource([path.join(work, "Holiday")]);
    const ring = await dragFromSource();
    // The zip slice is the first, straight above the centre.
    await into(ring.x, ring.y - 106);
    await app.waitFor(
      "radial",
      "getComputedStyle(document.querySelector('[data-action-id=\"zip\"] path')).fill.startsWith('url')",
      false,
    );
    await xdotool("mouseup", "1");
    // The archive is moved in from its work folder, which is removed a moment later.
    await expect.poll(listing, { timeout: 15_000 }).toEqual(["Holiday", "Holiday.zip"]);
    const { stdout } = await run("bsdtar", ["-tf", path.join(work, "Holiday.zip")]);
    expect(stdout.split("\n").filter(Boolean).sort()).toEqual(["Holiday/", "Holiday/notes.txt"]);
    // The slice shows the result, then the menu clears and the window parks.
    await app.waitFor("radial", "!!document.querySelector('[data-radial-root] svg.lucide-check')", true);
    await screen("done");
    await radial((w) => w.width === 32, 15_000);
  });

  it("a window whose web process was killed is built again and the next drag shows the ring", async () => {
    await radial((w) => w.width === 32);
    const [newest] = webProcesses(app.pid);
    expect(newest).toBeDefined();
    process.kill(newest, "SIGKILL");
    const built = () => app.output().split("[radial] jendela dibuat (diparkir 32x32)").length - 1;
    for (let i = 0; i < 100 && built() < 2; i++) await pause(100);
    await app.waitForOutput(/web process of window radial ended/);
    await app.waitForOutput("[radial] halaman jendela berhenti; jendela dibuat ulang");
    expect(built()).toBe(2);
    await app.waitFor("radial", "!!document.querySelector('[data-window-root=\"radial\"]')", true);
    // The page of the new window follows the next drag.
    await showSource([path.join(work, "Holiday")]);
    const ring = await dragFromSource();
    await moveTo(1270, 710);
    // Out of the ring the window lets the pointer through: the release falls on no slice.
    await radial((w) => w.width === SCREEN.w && w.ignoreCursor);
    await xdotool("mouseup", "1");
    await radial((w) => w.width === 32);
    expect(ring.x).toBeGreaterThan(0);
  });
});
