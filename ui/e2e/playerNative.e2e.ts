// The player in the real executable under Xvfb, with a simulated playing
// session, a tone on the output device and the lyrics and translation
// services answered by a stub on 127.0.0.1: the tarnel shows the session's
// title, its spectrum bars move, a real click on pause reaches the session,
// and the lyrics arrive through http_request. Screenshots go to TARNEL_SHOTS.
import { execFile } from "node:child_process";
import { mkdirSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clickOn, sleep, steady } from "./helpers";
import { startLyricsStub, type LyricsStub } from "./lyricsStub";
import { nativeExecutable, recordEvent, startNative, type NativeApp } from "./native";

const exe = nativeExecutable();
const run = promisify(execFile);
const shots = process.env.TARNEL_SHOTS ?? path.join(tmpdir(), "tarnel-shots");

// An 8 x 8 PNG, orange into purple.
const ART_PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAgAAAAIEAIAAAAb/fWfAAAAN0lEQVQY02N88CAhQUuLgWjA8l7kR5rkFxI0fBD+mSb5lZY2vBf5kS5BmoafJNog/INUP5BmAwB5Txr42AxlPAAAAABJRU5ErkJggg==";
describe.skipIf(!exe)("the player in the real executable", () => {
  let app: NativeApp;
  let dir: string;
  let services: LyricsStub;

  const click = (selector: string) => clickOn(app, selector);

  // Clicks a player button once the session's next report says `playing`,
  // then gives the page's own guess (0.9 s) time to run out.
  async function toggle(button: string, playing: boolean) {
    await app.evaluate("main", recordEvent("spotify-status-update", "__status"));
    const clicked = Date.now();
    await click(button);
    await app.waitFor("main", `window.__status.some((s) => s.is_playing === ${playing})`, true);
    await sleep(Math.max(0, 1500 - (Date.now() - clicked)));
  }

  async function shot(name: string) {
    mkdirSync(shots, { recursive: true });
    const file = path.join(shots, name);
    await run("/usr/bin/import", ["-window", "root", "-crop", "640x260+320+0", file], { env: { ...process.env, DISPLAY: app.display } });
  }

  beforeAll(async () => {
    services = await startLyricsStub();
    dir = await mkdtemp(path.join(tmpdir(), "tarnel-player-"));
    const scenario = {
      monitors: [{ rect: [0, 0, 1280, 720], dpi: 96, primary: true }],
      media: {
        sessions: [
          { app: "Spotify.exe", title: "Lagu Uji", artist: "Penyanyi", album: "Album", durationSecs: 240, positionSecs: 28, thumbnail: ART_PNG },
        ],
        current: 0,
      },
      audio: {
        mixFormat: { tag: "extensible", subFormat: "float", channels: 2, rate: 48000, bits: 32 },
        signal: { tones: [{ hz: 1000, amplitude: 0.5 }, { hz: 90, amplitude: 0.2 }] },
      },
    };
    const file = path.join(dir, "scenario.json");
    await writeFile(file, JSON.stringify(scenario));
    app = await startNative(
      exe!,
      { tarnelEnabled: true, languageChosen: true, language: "en" },
      {
        compositor: true,
        env: { TARNEL_SIM_SCENARIO: file, ...services.env },
      },
    );
  });
  afterAll(async () => {
    await app?.close();
    await services?.close();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it("shows the session in the compact player with moving spectrum bars", async () => {
    await app.waitFor("main", "!!document.querySelector('[data-compact-player] img')", true);
    const heights = `[...document.querySelectorAll('[data-compact-player] [data-spectrum] i')].map((b) => parseFloat(b.style.height))`;
    // the tones fill the low and the middle bands: those bars stand above the others
    await app.waitFor("main", `((a) => a[2] > a[4] + 3 && a[0] > a[4])(${heights})`, true);
    await sleep(1000);
    await shot("native-player-compact.png");
  });

  it("opens the player with the title on a real click, and a click on pause reaches the session", async () => {
    await click("[data-tarnel-content]");
    await app.waitFor("main", "document.querySelector('[data-expanded-player]')?.textContent.includes('Lagu Uji')", true);
    // the player's entrance is over before the pointer aims at its buttons
    await steady(() => app.evaluate("main", "JSON.stringify(document.querySelector('[data-expanded-player]').getBoundingClientRect())"));
    await shot("native-player-expanded.png");
    // past the page's own 0.9 s guess: the session itself says paused
    await toggle("button[aria-label='Pause']", false);
    await app.waitFor("main", "!!document.querySelector(\"button[aria-label='Play']\")", true);
    await toggle("button[aria-label='Play']", true);
    await app.waitFor("main", "!!document.querySelector(\"button[aria-label='Pause']\")", true);
  });

  it("finds the lyrics and their translation through the stub services", async () => {
    await click("button[aria-label='Lirik']");
    await app.waitFor("main", "document.querySelector('[data-lyric-line][data-active]')?.textContent", "Baris satu");
    await click("button[aria-label='Terjemahan']");
    await app.waitFor("main", "document.querySelector('[data-lyric-line][data-active] [data-translation]')?.textContent", "(Baris satu)");
    expect(services.asked).toContain("GET /api/get");
    expect(services.asked).toContain("POST /translate_a/single");
    await sleep(700);
    await shot("native-player-lyrics.png");
  });
});
