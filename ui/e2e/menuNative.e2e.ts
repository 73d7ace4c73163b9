// The quick menu in the real executable under Xvfb: a real click on the idle
// tarnel opens it, notes typed there are back after a restart, its views fade
// without Web Animations, and the web view's date formatter gives the same
// Umm al-Qura days as Node and Chromium.
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { ANIMATION_KINDS, clickOn, screenShot, sleep, TARNEL_WIDTH, xdotool } from "./helpers";
import { nativeExecutable, removeHome, startNative, type NativeApp } from "./native";

const exe = nativeExecutable();
const SETTINGS = { tarnelEnabled: true, languageChosen: true, language: "en" };

async function openMenu(app: NativeApp) {
  await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
  await app.waitFor("main", TARNEL_WIDTH, 60);
  await clickOn(app, "[data-tarnel-content]");
  await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
  await app.waitFor("main", TARNEL_WIDTH, 384);
}

const notesTile = '[data-menu-home] button[aria-label="Notes"]';

describe.skipIf(!exe)("the quick menu in the real executable", () => {
  let app: NativeApp | undefined;
  let home: string | undefined;
  afterAll(async () => {
    await app?.close();
    if (home) await removeHome(home);
  });

  it("opens from a click on the tarnel and keeps notes across a restart", async () => {
    home = await mkdtemp(path.join(tmpdir(), "tarnel-restart-"));
    app = await startNative(exe!, SETTINGS, { compositor: true, home });
    await openMenu(app);
    await clickOn(app, notesTile);
    await app.waitFor("main", "document.querySelector('[data-menu-view]')?.dataset.menuView", "notes");
    await app.waitFor("main", "!!document.querySelector('textarea')", true);
    await clickOn(app, "textarea");
    await xdotool(app, "type", "--delay", "20", "call the dentist");
    await app.waitFor("main", "document.querySelector('textarea').value", "call the dentist");
    await app.waitFor("main", "localStorage.getItem('tarnel.notes')", "call the dentist");
    await sleep(1500); // after the window's delayed shrink
    await screenShot(app, "native-menu-notes.png");
    // Escape twice: back home, then the menu closes
    await xdotool(app, "key", "Escape");
    await app.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
    await xdotool(app, "key", "Escape");
    await app.waitFor("main", TARNEL_WIDTH, 60);
    await app.close();

    app = await startNative(exe!, SETTINGS, { compositor: true, home });
    await openMenu(app);
    await clickOn(app, notesTile);
    await app.waitFor("main", "document.querySelector('textarea')?.value", "call the dentist");
  });

  it("fades its views on the page's own frames, leaving the engine no animation to keep", async () => {
    const own = await startNative(exe!, SETTINGS, { compositor: true });
    try {
      await openMenu(own);
      // Every frame: the animations the page made by script (not its CSS
      // transitions), and how faint the view box was.
      await own.evaluate("main", `(() => {
        window.__fade = { animations: 0, faintest: 1 };
        const look = () => {
          const made = document.getAnimations().filter((a) => !(a instanceof CSSTransition || a instanceof CSSAnimation));
          window.__fade.animations = Math.max(window.__fade.animations, made.length);
          const box = document.querySelector("[data-menu-viewbox]");
          if (box) window.__fade.faintest = Math.min(window.__fade.faintest, Number(getComputedStyle(box).opacity));
          requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
        return true;
      })()`);
      await clickOn(own, notesTile);
      await own.waitFor("main", "document.querySelector('[data-menu-view]')?.dataset.menuView", "notes");
      await xdotool(own, "key", "Escape");
      await own.waitFor("main", "!!document.querySelector('[data-menu-home]')", true);
      const fade = await own.evaluate<{ animations: number; faintest: number }>("main", "window.__fade");
      expect(fade.faintest).toBeLessThan(0.9); // the views did fade
      expect(fade.animations).toBe(0);
      // what the page itself animates stays an Animation and is let go of
      expect(await own.evaluate("main", ANIMATION_KINDS)).toEqual({ animated: true, constructed: true, released: true });
    } finally {
      await own.close();
    }
  });

  it("resolves the Umm al-Qura calendar in the web view as Node does", async () => {
    const probe = ["2027-01-05", "2027-12-25", "2033-01-03", "2033-12-23", "2026-03-20", "2026-12-14"];
    const fmt = (locale: string) => `new Intl.DateTimeFormat(${JSON.stringify(locale)}, { day: "numeric", month: "numeric", year: "numeric", timeZone: "UTC" })`;
    const locale = "en-u-ca-islamic-umalqura-nu-latn";
    const js = `(() => { const f = ${fmt(locale)};
      return [f.resolvedOptions().calendar, ...${JSON.stringify(probe)}.map((d) => f.format(new Date(d + "T12:00:00Z")))]; })()`;
    if (!app) app = await startNative(exe!, SETTINGS);
    const inWebView = await app.evaluate<string[]>("main", js);
    const f = new Intl.DateTimeFormat(locale, { day: "numeric", month: "numeric", year: "numeric", timeZone: "UTC" });
    const inNode = [f.resolvedOptions().calendar, ...probe.map((d) => f.format(new Date(d + "T12:00:00Z")))];
    expect(inWebView).toEqual(inNode);
    expect(inWebView[1]).toMatch(/^7\/27\/1448/);
    expect(inWebView[2]).toMatch(/^7\/27\/1449/);
  });
});
