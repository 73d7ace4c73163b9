// The real executable on a headless mutter, GNOME's compositor, which
// offers no layer shell: the tarnel runs through its XWayland, stands at the
// top centre and stays there without moving itself, lets a click outside
// its shape through to the Wayland window below and takes one on it, takes
// typing into the notes, and draws its readable fill over a white Wayland
// window it cannot see behind (an X client cannot read a Wayland window's
// pixels). A bare mutter lends no screenshot, so the place is read from its
// X server; clicks and keys come from its own remote-desktop session.
import type { ChildProcess } from "node:child_process";
import path from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { steady, TARNEL_WIDTH, until } from "../helpers";
import { nativeExecutable, startNative, type NativeApp } from "../native";
import { startMutter, type Mutter } from "../wayland";

const exe = nativeExecutable();
const [W, H] = [1920, 1080];
const TITLE = "Solvo Tarnel";
const RECORDER = path.join(path.dirname(fileURLToPath(import.meta.url)), "..", "click_recorder.py");
const notesTile = '[data-menu-home] button[aria-label="Notes"]';

describe.skipIf(!exe)("the tarnel on a headless mutter (XWayland)", () => {
  let mutter: Mutter;
  let app: NativeApp;
  let below: ChildProcess;
  const heard: string[] = [];

  // The tarnel's window as mutter's X server places it: [x, y, width, height].
  const placed = async (): Promise<number[]> => {
    const out = await mutter.xdotool("search", "--name", `^${TITLE}$`, "getwindowgeometry", "--shell", "%@");
    const last = out.trim().split(/\n(?=WINDOW=)/).map((w) => Object.fromEntries(w.split("\n").map((l) => l.split("="))));
    const big = last.find((w) => Number(w.WIDTH) >= 100) ?? {};
    return [Number(big.X), Number(big.Y), Number(big.WIDTH), Number(big.HEIGHT)];
  };
  beforeAll(async () => {
    mutter = await startMutter(W, H);
    // A white Wayland window over the whole screen, behind the tarnel, that
    // tells the clicks it gets.
    below = mutter.client(["/usr/bin/python3", RECORDER], { GDK_BACKEND: "wayland", NO_AT_BRIDGE: "1" });
    createInterface({ input: below.stdout! }).on("line", (line) => heard.push(line));
    await until(() => heard, (h) => h.includes("ready"), 60_000, 100, "the white window below");
    app = await startNative(
      exe!,
      { tarnelEnabled: true, languageChosen: true, language: "en", menuTheme: "glass" },
      { session: { env: mutter.env } },
    );
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    await app.waitFor("main", TARNEL_WIDTH, 60);
  });
  afterAll(async () => {
    await app?.close();
    await mutter?.close();
  });

  it("says it runs through XWayland and stands at the top centre without moving itself", async () => {
    await app.waitForOutput("[session] xwayland: the compositor offers no layer shell");
    const want = [(W - 600) / 2, 0, 600];
    await until(placed, (p) => JSON.stringify(p.slice(0, 3)) === JSON.stringify(want));
    const settled = app.output().length;
    // Still there over the next twenty readings, with no move of its own.
    for (let i = 0; i < 20; i++) expect((await placed()).slice(0, 3)).toEqual(want);
    expect(app.output().slice(settled)).not.toContain("Tarnel bergeser");
  });

  // The screen position of an element's centre in the tarnel's window.
  const centreOf = async (selector: string): Promise<[number, number]> => {
    const main = (await app.windows()).find((w) => w.label === "main")!;
    const [x, y] = await app.evaluate<[number, number]>(
      "main",
      `(() => { const r = document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect();
        return [r.left + r.width / 2, r.top + r.height / 2]; })()`,
    );
    return [main.x + x, main.y + y];
  };

  it("takes a click on its shape and lets one beside its window through to the window below", async () => {
    // Beside the tarnel's window, the white window gets the click. (Inside
    // the window but off the shape it would not: this mutter gives an X
    // window the pointer over its whole rectangle, whatever its input shape,
    // and the X server drops what falls outside that shape.)
    const main = await app.waitForWindow("main", (w) => (w.inputRegion ?? []).length > 0);
    const [x, y] = [main.x + main.width / 2, main.y + main.height + 10];
    await mutter.click(x, y);
    await until(() => heard, (h) => h.includes(`press ${Math.round(x)} ${Math.round(y)}`));
    // On the shape: the tarnel opens its menu, and the window below hears nothing of it.
    const before = heard.filter((l) => l.startsWith("press")).length;
    await mutter.click(...(await steady(() => centreOf("[data-tarnel-content]"), 60)));
    await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    expect(heard.filter((l) => l.startsWith("press")).length).toBe(before);
  });

  it("takes typing into the notes", async () => {
    await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    await mutter.click(...(await steady(() => centreOf(notesTile), 60)));
    await app.waitFor("main", "document.querySelector('[data-menu-view]')?.dataset.menuView", "notes");
    await app.waitFor("main", "!!document.querySelector('textarea')", true);
    await mutter.click(...(await steady(() => centreOf("textarea"), 60)));
    // Keys go where the keyboard is when mutter takes them: first the
    // window has it and the note's field holds the caret.
    await app.waitFor("main", "document.hasFocus() && document.activeElement?.tagName", "TEXTAREA");
    await mutter.type("call the dentist");
    await app.waitFor("main", "document.querySelector('textarea').value", "call the dentist");
  });

  it("draws the readable fill over a white Wayland window it cannot see behind", async () => {
    const fill = `getComputedStyle(document.querySelector('[data-fill="glass"]')).backgroundImage`;
    await until(() => app.evaluate<string>("main", fill), (f) => /rgba\(5, 5, 6, 0\.97\) 100%\)$/.test(f));
  });
});
