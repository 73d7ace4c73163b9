// The blur behind the tarnel's glass in the real executable under Xvfb, with
// a compositing manager (xcompmgr, which blurs nothing and announces
// nothing) and the announcement KWin's blur effect makes on the root window
// played by the test: the window's region property is there exactly while
// the menu shows glass and the announcement stands.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { afterAll, describe, expect, it } from "vitest";
import { clickOn, onDisplay, TARNEL_WIDTH, until, xdotool } from "../helpers";
import { nativeExecutable, startNative, type NativeApp } from "../native";

const exe = nativeExecutable();
const run = promisify(execFile);
const ATOM = "_KDE_NET_WM_BLUR_BEHIND_REGION";

describe.skipIf(!exe)("the blur behind the tarnel", () => {
  let app: NativeApp | undefined;
  afterAll(async () => {
    await app?.close();
  });

  it("is asked over the open glass menu only while the compositing manager announces it", async () => {
    app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en", menuTheme: "glass" }, {
      compositor: true,
    });
    const a = app;
    const env = onDisplay(a);
    const main = await a.waitForWindow("main", (w) => w.visible);
    const xid = String((main as unknown as { xid: number }).xid);
    const region = async () => (await run("xprop", ["-id", xid, ATOM], { env })).stdout.trim();
    const announce = (on: boolean) =>
      run("xprop", on ? ["-root", "-f", ATOM, "32c", "-set", ATOM, "0"] : ["-root", "-remove", ATOM], { env });
    const openMenu = async () => {
      await a.waitFor("main", TARNEL_WIDTH, 60);
      await clickOn(a, "[data-tarnel-content]");
      await a.waitFor("main", TARNEL_WIDTH, 384);
    };
    // x, y, width and height of the rectangle the window asks to blur
    const blurred = /\(CARDINAL\) = (-?\d+), (-?\d+), (\d+), (\d+)$/;
    // The region follows the shape frame by frame while it grows: what is
    // judged is the size the open menu reaches, not a moment of the growth.
    const overOpenMenu = (r: string) => {
      const [, , , width, height] = (blurred.exec(r) ?? []).map(Number);
      return width >= 384 && height > 100;
    };
    const openMenuRegion = () => until(region, overOpenMenu, undefined, undefined, "a blur region over the open menu, 384 wide or more and over 100 high");

    await a.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
    await openMenu();
    expect(await region()).toContain("not found");

    await announce(true);
    await openMenuRegion();

    // The menu closes: black, nothing to blur; it opens again: glass.
    await xdotool(a, "key", "Escape");
    await until(region, (r) => r.includes("not found"));
    await openMenu();
    await openMenuRegion();

    // The effect stops while the menu is open.
    await announce(false);
    await until(region, (r) => r.includes("not found"));
  });
});
