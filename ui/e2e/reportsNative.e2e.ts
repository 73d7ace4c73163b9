// The real executable with a paused session: the media loop reports it once
// and then only when it changes, so a page that loads later learns it from
// the last report the shell keeps for it. Here the page reloads, and the
// quick menu's media card then shows the paused track.
import { afterAll, beforeAll, describe, it } from "vitest";
import { clickOn } from "./helpers";
import { nativeExecutable, startWithScenario, type NativeApp } from "./native";

const exe = nativeExecutable();

describe.skipIf(!exe)("a paused track in the real executable", () => {
  let app: NativeApp;
  beforeAll(async () => {
    app = await startWithScenario(
      exe!,
      { tarnelEnabled: true, languageChosen: true, language: "en" },
      {
        monitors: [{ rect: [0, 0, 1280, 720], dpi: 96, primary: true }],
        media: {
          sessions: [{ app: "Spotify.exe", status: "paused", title: "Lagu Diam", artist: "Penyanyi", durationSecs: 240, positionSecs: 28 }],
          current: 0,
        },
      },
      { compositor: true },
    );
  });
  afterAll(async () => {
    await app?.close();
  });

  it("shows in the quick menu after the page reloads, with no report sent since", async () => {
    await app.waitFor("main", "!!window.__TARNEL_BRIDGE__", true);
    await app.evaluate("main", "(window.__before = true, setTimeout(() => location.reload(), 0), true)");
    await app.waitFor("main", "!window.__before && !!document.querySelector('[data-tarnel-content]')", true);
    await clickOn(app, "[data-tarnel-content]", 3);
    await app.waitFor("main", "document.querySelector('[data-menu-home]')?.textContent.includes('Lagu Diam') ?? false", true);
  });
});
