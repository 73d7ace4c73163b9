// The real executable on a headless sway, a compositor that offers the
// layer shell: the tarnel is a layer surface at the top centre of the
// output, stays there without moving itself, lets clicks outside its shape
// through to the windows below and takes those on it, takes the keyboard
// for the notes, keeps its strip free of tiled windows, and draws its
// readable fill over white windows it cannot see behind.
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { steady, TARNEL_WIDTH, until } from "../helpers";
import { nativeExecutable, recordEvent, startNative, type NativeApp } from "../native";
import { startSway, type Sway, SHAPE, shapeShownAt, staysInPlace } from "../wayland";

const exe = nativeExecutable();
const [W, H] = [1920, 1080];
const notesTile = '[data-menu-home] button[aria-label="Notes"]';

describe.skipIf(!exe)("the tarnel on a headless sway (layer shell)", () => {
  let sway: Sway;
  let app: NativeApp;

  // The app id of the focused window.
  const focused = async () => (await sway.views()).find((v) => v.focused)?.app_id ?? null;
  // The screen position of an element's centre: the tarnel's window is at the
  // top centre of the output, as the compositor places it.
  const centreOf = async (selector: string): Promise<[number, number]> => {
    const main = (await app.windows()).find((w) => w.label === "main")!;
    const [x, y] = await app.evaluate<[number, number]>(
      "main",
      `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2]; })()`,
    );
    return [main.x + x, main.y + y];
  };

  beforeAll(async () => {
    sway = await startSway(path.dirname(exe!), W, H);
    // Two white terminals side by side below where the tarnel will be.
    for (const side of ["left", "right"]) sway.client(["foot", "--app-id", side, "-o", "colors.background=ffffff"]);
    await until(() => sway.views(), (v) => v.filter((x) => x.app_id === "left" || x.app_id === "right").length === 2);
    app = await startNative(
      exe!,
      { tarnelEnabled: true, languageChosen: true, language: "en", menuTheme: "glass" },
      { session: { env: sway.env } },
    );
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    await app.waitFor("main", TARNEL_WIDTH, 60);
  });
  afterAll(async () => {
    await app?.close();
    await sway?.close();
  });

  it("says it runs as a layer surface and stands at the top centre without moving itself", async () => {
    await app.waitForOutput("[session] wayland layer-shell: the compositor offers the layer shell");
    // The strip is the layer surface's to keep, and said to be real.
    await app.waitForOutput("reserved strip (Wayland layer surface's exclusive zone)");
    const shape = await steady(() => app.evaluate<number[]>("main", SHAPE), 100);
    const main = (await app.windows()).find((w) => w.label === "main")!;
    expect([main.x, main.y, main.width]).toEqual([(W - 600) / 2, 0, 600]);
    // Settled where it belongs over the white windows, and still there over
    // the next twenty screenshots, with no move of its own.
    await staysInPlace(app, (name) => sway.pixels(name), shapeShownAt(main.x, main.y, shape), "sway-top-centre.png");
    expect(app.output()).not.toContain("Pemindahan tarnel ditolak");
  });

  it("takes files dropped on it from a Wayland program", async () => {
    const file = path.join(app.home, "photo.txt");
    await writeFile(file, "a file to drop");
    const source = sway.client([path.join(path.dirname(exe!), "tarnel_drag_source"), "0", "0", file], {
      GDK_BACKEND: "wayland",
      NO_AT_BRIDGE: "1",
    });
    try {
      await new Promise<void>((resolve) => source.stdout!.on("data", (d: Buffer) => d.toString().includes("ready") && resolve()));
      const views = await until(() => sway.views(), (v) => v.some((x) => x.app_id === "tarnel_drag_source"));
      const { rect } = views.find((x) => x.app_id === "tarnel_drag_source")!;
      const [sx, sy] = [rect.x + rect.width / 2, rect.y + rect.height / 2];
      const [tx, ty] = await steady(() => centreOf("[data-tarnel-content]"), 60);
      await app.evaluate("main", recordEvent("tarnel://drag-drop", "__dragHeard"));
      const heard = (type: string) => app.evaluate<boolean>("main", `window.__dragHeard.some((e) => e.type === "${type}")`);
      await sway.move(sx, sy);
      await sway.press();
      for (let i = 1; i <= 12; i++) await sway.move(sx + ((tx - sx) * i) / 12, sy + ((ty - sy) * i) / 12);
      await sway.move(tx + 1, ty);
      await until(() => heard("enter"), (v) => v);
      await sway.release();
      await until(() => heard("drop"), (v) => v);
      await app.waitFor("main", "document.querySelector('[data-file-panel]')?.innerText.includes('photo.txt')", true);
      // The panel took the keyboard (no window has it); once the panel is
      // closed the tarnel gives it back (sway 1.7 keeps it on a surface that
      // asked for it until that gives it up, a click elsewhere or not).
      await until(focused, (f) => f === null);
      await sway.click(...(await steady(() => centreOf('[data-file-panel] button[aria-label="Close"]'), 60)));
      await app.waitFor("main", TARNEL_WIDTH, 60);
      await until(focused, (f) => f !== null);
    } finally {
      await sway.release().catch(() => undefined);
      source.kill();
    }
  });

  it("lets a click outside its shape through to the window below and takes one on it", async () => {
    // The terminal on the left half lies below the tarnel's left part (they
    // map in either order): the other one has the focus to begin with.
    const views = await sway.views();
    const below = views.find((v) => v.rect.x === 0)!.app_id!;
    const other = views.find((v) => v.rect.x > 0)!.app_id!;
    await sway.msg(`[app_id=${other}]`, "focus");
    await until(focused, (f) => f === other);
    // Once the tarnel has cut its input to its shape (a moment after it drew
    // it): inside its window, beside its shape.
    const main = await app.waitForWindow("main", (w) => (w.inputRegion ?? []).length > 0);
    await sway.click(main.x + 10, 10);
    await until(focused, (f) => f === below);
    // On the shape: the tarnel opens its menu; the terminal keeps the focus.
    await sway.msg(`[app_id=${other}]`, "focus");
    await until(focused, (f) => f === other);
    await sway.click(...(await centreOf("[data-tarnel-content]")));
    await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    await app.waitFor("main", TARNEL_WIDTH, 384);
    expect(await focused()).toBe(other);
  });

  it("draws the readable fill over white windows it cannot see behind", async () => {
    // No way to read the screen here: the page is told the backdrop is
    // unknown and the glass's fade ends near-opaque, not see-through.
    const fill = `getComputedStyle(document.querySelector('[data-fill="glass"]')).backgroundImage`;
    await until(() => app.evaluate<string>("main", fill), (f) => /rgba\(5, 5, 6, 0\.97\) 100%\)$/.test(f));
  });

  it("takes the keyboard for the notes", async () => {
    await sway.click(...(await steady(() => centreOf(notesTile), 60)));
    await app.waitFor("main", "document.querySelector('[data-menu-view]')?.dataset.menuView", "notes");
    await app.waitFor("main", "!!document.querySelector('textarea')", true);
    await sway.click(...(await steady(() => centreOf("textarea"), 60)));
    await sway.type("call the dentist");
    await app.waitFor("main", "document.querySelector('textarea').value", "call the dentist");
  });

  it("keeps its strip free once asked: the tiled windows move below it", async () => {
    expect((await sway.views()).every((v) => v.rect.y === 0)).toBe(true);
    await app.evaluate(
      "main",
      `(window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify(
         { id: 2147483000, cmd: "settings_save", args: { settings: { reserveWorkArea: true } } })), true)`,
    );
    await until(
      () => sway.views(),
      (v) => v.filter((x) => x.app_id === "left" || x.app_id === "right").every((x) => x.rect.y > 0),
    );
  });

  it("forced onto X11, is not moved again and again where sway puts it back", async () => {
    // Through XWayland sway floats the window in the middle and puts it back
    // after each move: the keeper tries a few times and then leaves it.
    const forced = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, {
      session: { env: { ...sway.env, TARNEL_FORCE_X11: "1" } },
    });
    try {
      await forced.waitForOutput("[session] x11: asked for by TARNEL_FORCE_X11");
      await forced.waitForOutput("Pemindahan tarnel ditolak");
      const moves = () => forced.output().split("Tarnel bergeser").length - 1;
      const settled = moves();
      // Twenty more readings of its place: no move of its own meanwhile.
      for (let i = 0; i < 20; i++) await forced.windows();
      await forced.waitForWindow("main", (w) => w.y > 0);
      expect(moves()).toBe(settled);
    } finally {
      await forced.close();
    }
  });
});
