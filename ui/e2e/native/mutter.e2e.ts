// The real executable on a headless mutter, GNOME's compositor, which
// offers no layer shell: the tarnel runs through its XWayland, stands at the
// top centre and stays there without moving itself, and draws its readable
// fill over a white Wayland window it cannot see behind (an X client cannot
// read a Wayland window's pixels). A bare mutter lends no screenshot, so the
// place is read from its X server; it has no input device either (its
// XWayland takes no XTEST input), so clicks and typing are tested on sway.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { TARNEL_WIDTH, until } from "../helpers";
import { nativeExecutable, startNative, type NativeApp } from "../native";
import { startMutter, type Mutter } from "../wayland";

const exe = nativeExecutable();
const [W, H] = [1920, 1080];
const TITLE = "Solvo Tarnel";

describe.skipIf(!exe)("the tarnel on a headless mutter (XWayland)", () => {
  let mutter: Mutter;
  let app: NativeApp;

  // The tarnel's window as mutter's X server places it: [x, y, width, height].
  const placed = async (): Promise<number[]> => {
    const out = await mutter.xdotool("search", "--name", `^${TITLE}$`, "getwindowgeometry", "--shell", "%@");
    const last = out.trim().split(/\n(?=WINDOW=)/).map((w) => Object.fromEntries(w.split("\n").map((l) => l.split("="))));
    const big = last.find((w) => Number(w.WIDTH) >= 100) ?? {};
    return [Number(big.X), Number(big.Y), Number(big.WIDTH), Number(big.HEIGHT)];
  };
  beforeAll(async () => {
    mutter = await startMutter(W, H);
    // A white Wayland window over the whole screen, behind the tarnel.
    mutter.client(["foot", "--app-id", "white", "--maximized", "-o", "colors.background=ffffff"]);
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

  it("draws the readable fill over a white Wayland window it cannot see behind", async () => {
    const fill = `getComputedStyle(document.querySelector('[data-fill="glass"]')).backgroundImage`;
    await until(() => app.evaluate<string>("main", fill), (f) => /rgba\(5, 5, 6, 0\.97\) 100%\)$/.test(f));
  });
});
