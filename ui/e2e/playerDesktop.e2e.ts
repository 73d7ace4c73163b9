// The player in the real executable against the real desktop: no scenario,
// a private session bus and PulseAudio daemon of the test's own, and mpv
// (with its MPRIS plug-in) playing a tagged tone on the daemon's null sink.
// The tarnel shows the player's title and cover, its spectrum bars follow
// the tone, and a real click on pause reaches mpv (playerctl says so).
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clickOn, steady, until } from "./helpers";
import { nativeExecutable, startNative, type NativeApp } from "./native";
import { startRealDesktop, type RealDesktop } from "./realDesktop";

const exe = nativeExecutable();

describe.skipIf(!exe)("the player in the real executable, against a real player", () => {
  let app: NativeApp;
  let desktop: RealDesktop | undefined;
  const playerctl = (...args: string[]) => desktop!.playerctl(...args);

  beforeAll(async () => {
    desktop = await startRealDesktop();
    app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, { compositor: true, env: desktop.nativeEnv });
  }, 120_000);
  afterAll(async () => {
    await app?.close();
    await desktop?.close();
  });

  it("says the player and the sound server are real", async () => {
    await app.waitForOutput(/\[desktop\] real: media sessions \(MPRIS on the session bus\), sound \(pulse: /);
  });

  it("shows the player's track with its cover and spectrum bars that follow the tone", async () => {
    await app.waitFor("main", "!!document.querySelector('[data-compact-player] img')", true, 30_000);
    const heights = `[...document.querySelectorAll('[data-compact-player] [data-spectrum] i')].map((b) => parseFloat(b.style.height))`;
    // 1 kHz sits in the middle band: its bar stands above the top band's
    await app.waitFor("main", `((a) => a[2] > a[4] + 3)(${heights})`, true, 30_000);
  });

  it("opens the player with the title, and a click on pause reaches mpv", async () => {
    await clickOn(app, "[data-tarnel-content]");
    await app.waitFor("main", "document.querySelector('[data-expanded-player]')?.textContent.includes('Nada Uji')", true, 30_000);
    expect(await app.evaluate("main", "document.querySelector('[data-expanded-player]').textContent.includes('Penyanyi Uji')")).toBe(true);
    await steady(() => app.evaluate("main", "JSON.stringify(document.querySelector('[data-expanded-player]').getBoundingClientRect())"));
    await clickOn(app, "button[aria-label='Pause']");
    await until(() => playerctl("status"), (s) => s === "Paused", 30_000, 100);
    await app.waitFor("main", "!!document.querySelector(\"button[aria-label='Play']\")", true, 30_000);
    await clickOn(app, "button[aria-label='Play']");
    await until(() => playerctl("status"), (s) => s === "Playing", 30_000, 100);
  });
});
