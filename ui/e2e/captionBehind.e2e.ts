// Caption avoidance end to end: the real executable under Xvfb with a
// simulated browser window whose caption buttons lie under the tarnel. The
// pointer (moved with xdotool) on the shape over the buttons drops the
// tarnel behind; the page then shrinks to its mini pill, and the tarnel stays
// behind while the pointer stays where the shape was at the drop.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { sleep, steady, TARNEL_RECT, xdotool as xdotoolOn } from "./helpers";
import { nativeExecutable, rawCalls, recordEvent, startWithScenario, type NativeApp } from "./native";

const exe = nativeExecutable();

const SHAPE_WIDTH = "document.querySelector('[data-tarnel-content]')?.getBoundingClientRect().width";
// Records every `tarnel-behind` the page is sent, in order.
const RECORD_BEHIND = recordEvent("tarnel-behind", "__behindSeen");

describe.skipIf(!exe)("caption avoidance in the simulated Windows", () => {
  let app: NativeApp;
  const xdotool = (...args: string[]) => xdotoolOn(app, ...args);
  const seen = () => app.evaluate<boolean[]>("main", "window.__behindSeen");

  beforeAll(async () => {
    // The browser's right edge at x 700: its buttons take x 510..700 of the
    // top 36 px. The tarnel's window spans x 340..940; its compact pill
    // x 576..704 and its mini pill x 610..670.
    const scenario = {
      monitors: [{ rect: [0, 0, 1280, 720], dpi: 96, primary: true }],
      windows: [{ hwnd: 32, class: "Chrome_WidgetWin_1", title: "Browser", pid: 40, rect: [0, 0, 700, 680] }],
      processes: [{ pid: 40, exe: "chrome.exe" }],
      foreground: 32,
      // A playing track makes the compact pill.
      media: { sessions: [{ app: "Spotify.exe", title: "Song", artist: "Band", durationSecs: 200 }] },
    };
    app = await startWithScenario(exe!, { tarnelEnabled: true, languageChosen: true, language: "en", avoidCaption: true }, scenario);
  });
  afterAll(async () => {
    await app?.close();
  });

  it("keeps the shape of the moment of the drop while behind", async () => {
    await xdotool("mousemove", "600", "400");
    await app.waitFor("main", "!!window.__TARNEL_BRIDGE__ && !!document.querySelector('[data-tarnel-content]')", true);
    await app.evaluate("main", RECORD_BEHIND);
    await app.waitFor("main", SHAPE_WIDTH, 128);
    // The native side hears the compact pill's rectangle: the page reports it
    // once the shape is at rest, and a call answered after that report was handled.
    await steady(() => app.evaluate("main", TARNEL_RECT));
    await app.evaluate("main", rawCalls([{ cmd: "greet", args: { name: "e2e" } }]));

    // On the pill's left part, over the buttons but outside the mini pill.
    await xdotool("mousemove", "590", "20");
    await app.waitFor("main", "window.__behindSeen.length", 1);
    await app.waitFor("main", SHAPE_WIDTH, 60);
    await sleep(800); // some fifty cycles of the tracker with the mini pill reported
    expect(await seen()).toEqual([true]);

    await xdotool("mousemove", "590", "400");
    await app.waitFor("main", "window.__behindSeen.length", 2);
    expect(await seen()).toEqual([true, false]);
    await app.waitFor("main", SHAPE_WIDTH, 128);
  });
});
