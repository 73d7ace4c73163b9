// The real executable on a headless KWin, KDE's compositor, which offers the
// layer shell and its blur protocol but no screencopy: the tarnel is a layer
// surface at the top centre of the output, read off KWin's own screenshots,
// stays there without moving itself, draws its readable fill over a white
// window it cannot see behind, keeps its strip free of a maximised window,
// and asks KWin to blur behind its glass shape, read off the client's own
// protocol log (WAYLAND_DEBUG). KWin's headless backend has no input device,
// so the menu is opened by the page.
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { steady, TARNEL_WIDTH, until } from "../helpers";
import { nativeExecutable, startNative, type NativeApp } from "../native";
import { startKwin, type Kwin, SHAPE, shapeShownAt, staysInPlace } from "../wayland";

const exe = nativeExecutable();
const E2E = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const [W, H] = [1920, 1080];

// What the client's protocol log says of the blur, read in order: each blur
// object with its surface, the rectangles of each region as last made, and
// each request on a blur or on its surface made at or after `from` (an offset
// in the log).
interface BlurRequest {
  kind: "set_region" | "commit" | "release" | "unset" | "surface_commit";
  surface: number;
  rects?: number[][];
}
function blurRequests(log: string, from = 0): BlurRequest[] {
  const surfaceOf = new Map<number, number>(); // blur object -> surface
  const regions = new Map<number, number[][]>();
  const out: BlurRequest[] = [];
  let at = 0;
  for (const line of log.split("\n")) {
    const keep = at >= from;
    at += line.length + 1;
    if (!line.includes("-> ")) continue;
    const blur = (id: string) => surfaceOf.get(Number(id)) ?? -1;
    let m: RegExpExecArray | null;
    if ((m = /org_kde_kwin_blur_manager@\d+\.create\(new id org_kde_kwin_blur@(\d+), wl_surface@(\d+)\)/.exec(line)))
      surfaceOf.set(Number(m[1]), Number(m[2]));
    else if ((m = /\.create_region\(new id wl_region@(\d+)\)/.exec(line))) regions.set(Number(m[1]), []);
    else if ((m = /wl_region@(\d+)\.add\((-?\d+), (-?\d+), (\d+), (\d+)\)/.exec(line)))
      regions.get(Number(m[1]))?.push(m.slice(2).map(Number));
    else if (!keep) continue;
    else if ((m = /org_kde_kwin_blur@(\d+)\.set_region\(wl_region@(\d+)\)/.exec(line)))
      out.push({ kind: "set_region", surface: blur(m[1]), rects: regions.get(Number(m[2])) ?? [] });
    else if ((m = /org_kde_kwin_blur@(\d+)\.(commit|release)\(\)/.exec(line)))
      out.push({ kind: m[2] as "commit" | "release", surface: blur(m[1]) });
    else if ((m = /org_kde_kwin_blur_manager@\d+\.unset\(wl_surface@(\d+)\)/.exec(line)))
      out.push({ kind: "unset", surface: Number(m[1]) });
    else if ((m = /wl_surface@(\d+)\.commit\(\)/.exec(line))) out.push({ kind: "surface_commit", surface: Number(m[1]) });
  }
  return out;
}

// Whether the region set last since `from` covers the open menu (the region
// follows the shape frame by frame while it grows), on `surface`, is
// committed, and the surface commits after it, which is when KWin takes it up.
function blurOverOpenMenu(log: string, from: number, surface: number): boolean {
  const asked = blurRequests(log, from);
  const last = asked.map((q) => q.kind).lastIndexOf("set_region");
  if (last < 0) return false;
  const [x, y, w, h] = asked[last].rects!.length === 1 ? asked[last].rects![0] : [0, 0, 0, 0];
  const rest = asked.slice(last + 1);
  const committed = rest.findIndex((q) => q.kind === "commit" && q.surface === surface);
  return (
    asked[last].surface === surface &&
    x >= 0 && y >= 0 && w >= 384 && h > 100 &&
    committed >= 0 &&
    rest.slice(committed + 1).some((q) => q.kind === "surface_commit" && q.surface === surface)
  );
}

describe.skipIf(!exe)("the tarnel on a headless KWin (layer shell, blur)", () => {
  let kwin: Kwin;
  let app: NativeApp;

  beforeAll(async () => {
    kwin = await startKwin(W, H);
    // A white GTK window over the whole screen, behind the tarnel (foot
    // dies on KWin's virtual output, which has no physical size).
    kwin.client(["/usr/bin/python3", path.join(E2E, "click_recorder.py")], { GDK_BACKEND: "wayland", NO_AT_BRIDGE: "1" });
    await until(() => kwin.pixels(), (px) => Math.min(...px(W / 2, H / 2)) > 200, 60_000, 200, "the white window");
    app = await startNative(
      exe!,
      { tarnelEnabled: true, languageChosen: true, language: "en", menuTheme: "glass" },
      // The client's side of the protocol, written to its output.
      { session: { env: { ...kwin.env, WAYLAND_DEBUG: "client" } } },
    );
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    await app.waitFor("main", TARNEL_WIDTH, 60);
  });
  afterAll(async () => {
    await app?.close();
    await kwin?.close();
  });

  it("says it runs as a layer surface and stands at the top centre without moving itself", async () => {
    await app.waitForOutput("[session] wayland layer-shell: the compositor offers the layer shell");
    const shape = await steady(() => app.evaluate<number[]>("main", SHAPE), 100);
    const main = (await app.windows()).find((w) => w.label === "main")!;
    expect([main.x, main.y, main.width]).toEqual([(W - 600) / 2, 0, 600]);
    // Settled where it belongs over the white windows, and still there over
    // the next twenty screenshots, with no move of its own.
    await staysInPlace(app, (name) => kwin.pixels(name), shapeShownAt(main.x, main.y, shape), "kwin-top-centre.png");
    expect(app.output()).not.toContain("Pemindahan tarnel ditolak");
  });

  it("draws the readable fill over a white window it cannot see behind", async () => {
    // KWin lends no screencopy: the backdrop is unknown and the glass's
    // fade ends near-opaque, not see-through.
    const fill = `getComputedStyle(document.querySelector('[data-fill="glass"]')).backgroundImage`;
    await until(() => app.evaluate<string>("main", fill), (f) => /rgba\(5, 5, 6, 0\.97\) 100%\)$/.test(f));
  });

  it("keeps its strip free once asked: the maximised window moves below it", async () => {
    // Beside the tarnel at the very top: the white window, until the strip
    // is kept free; then KWin's bare desktop (black) shows there.
    const corner = (px: (x: number, y: number) => number[]) => Math.min(...px(10, 2));
    expect(corner(await kwin.pixels())).toBeGreaterThan(200);
    await app.evaluate(
      "main",
      `(window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify(
         { id: 2147483000, cmd: "settings_save", args: { settings: { reserveWorkArea: true } } })), true)`,
    );
    const px = await until(() => kwin.pixels(), (p) => corner(p) < 40, undefined, 200, "the desktop showing in the kept strip");
    expect(Math.min(...px(10, H / 2))).toBeGreaterThan(200);
  });

  it("asks KWin to blur behind the open glass menu while the effect runs, and no more once the menu closes", async () => {
    await app.waitForOutput("org_kde_kwin_blur_manager");
    const main = (await app.windows()).find((w) => w.label === "main")!;
    const surface = (main as unknown as { xid: number }).xid;
    // The closed shape is drawn black: nothing asked to blur yet.
    expect(blurRequests(app.output()).filter((q) => q.kind === "set_region")).toEqual([]);

    const opening = app.output().length;
    await app.evaluate("main", "(document.querySelector('[data-tarnel-content]').click(), true)");
    await app.waitFor("main", TARNEL_WIDTH, 384);
    const over = (from: number) => () => blurOverOpenMenu(app.output(), from, surface);
    await until(over(opening), (ok) => ok, undefined, undefined, "a committed blur region over the open menu");

    // The effect stops: KWin withdraws the global and the blur object goes.
    // It starts again: the blur is asked afresh over the menu still open.
    const stopping = app.output().length;
    await kwin.effect("blur", false);
    const released = (asked: BlurRequest[]) => asked.some((q) => q.kind === "release" && q.surface === surface);
    await until(() => blurRequests(app.output(), stopping), released);
    const starting = app.output().length;
    await kwin.effect("blur", true);
    await until(over(starting), (ok) => ok, undefined, undefined, "the blur asked again once the effect runs");

    // The menu closes to the black shape: the blur is unset and committed.
    const closing = app.output().length;
    await app.evaluate("main", "(window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape' })), true)");
    await app.waitFor("main", TARNEL_WIDTH, 60);
    await until(
      () => blurRequests(app.output(), closing),
      (asked) => {
        const unset = asked.findIndex((q) => q.kind === "unset" && q.surface === surface);
        return unset >= 0 && asked.slice(unset + 1).some((q) => q.kind === "surface_commit" && q.surface === surface);
      },
      undefined,
      undefined,
      "the blur unset and committed",
    );
    // KWin took every request: the executable is still connected and drawing.
    expect(app.output()).not.toMatch(/protocol error|Error reading events from display|Lost connection/i);
  });
});
