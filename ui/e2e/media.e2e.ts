// Media end to end: the real executable under Xvfb with a simulated playing
// session and a tone on the default output device. The page hears the
// session's title with a moving position and its album art, and five-band
// spectrum levels while it has the spectrum switched on.
import { mkdirSync } from "node:fs";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { execFile } from "node:child_process";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { sleep, steady } from "./helpers";
import { nativeExecutable, startNative, type NativeApp } from "./native";

const exe = nativeExecutable();
const run = promisify(execFile);
const shots = process.env.TARNEL_SHOTS ?? path.join(tmpdir(), "tarnel-shots");

const PIXEL_PNG =
  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==";

// Records the media events the page is sent, in order.
const RECORD = `(() => {
  const bridge = window.__TARNEL_BRIDGE__;
  const receive = bridge.receive;
  window.__media = { status: [], spectrum: [], source: [], secondary: [], replies: {} };
  const keep = { "spotify-status-update": "status", "audio-spectrum": "spectrum",
                 "media-source-update": "source", "media-secondary-update": "secondary" };
  bridge.receive = (m) => {
    const msg = typeof m === "string" ? JSON.parse(m) : m;
    if (msg && msg.kind === "event" && keep[msg.event]) window.__media[keep[msg.event]].push(msg.payload);
    if (msg && msg.kind === "reply" && msg.id >= 2147483000) window.__media.replies[msg.id] = [msg.ok, msg.value];
    return receive(m);
  };
  return true;
})()`;

// A command sent through the raw bridge protocol; its reply is recorded
// under its id.
let nextId = 2147483000;
const send = (cmd: string, args: Record<string, unknown>) =>
  `(window.webkit.messageHandlers.tarnel.postMessage(JSON.stringify({ id: ${nextId++}, cmd: "${cmd}", args: ${JSON.stringify(
    args,
  )} })), true)`;

describe.skipIf(!exe)("media sessions and the spectrum in the simulated Windows", () => {
  let app: NativeApp;
  let dir: string;
  const media = <T>(js: string) => app.evaluate<T>("main", js);

  beforeAll(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "tarnel-media-"));
    const scenario = {
      monitors: [{ rect: [0, 0, 1280, 720], dpi: 96, primary: true }],
      media: {
        sessions: [
          {
            app: "Spotify.exe",
            title: "Lagu Uji",
            artist: "Penyanyi",
            album: "Album",
            durationSecs: 240,
            positionSecs: 30,
            thumbnail: PIXEL_PNG,
          },
        ],
        current: 0,
        // A new track once the recording runs: its art is sent once more.
        timeline: [{ afterMs: 4000, session: 0, action: "track", title: "Lagu Kedua", artist: "Penyanyi", durationSecs: 200 }],
      },
      audio: { mixFormat: { tag: "extensible", subFormat: "float", channels: 2, rate: 48000, bits: 32 },
               signal: { tones: [{ hz: 1000, amplitude: 0.5 }] } },
    };
    const file = path.join(dir, "scenario.json");
    await writeFile(file, JSON.stringify(scenario));
    app = await startNative(
      exe!,
      { tarnelEnabled: true, languageChosen: true, language: "en" },
      { env: { TARNEL_SIM_SCENARIO: file } },
    );
    await app.waitFor("main", "!!window.__TARNEL_BRIDGE__", true);
    await app.evaluate("main", RECORD);
    // The shell sends a page only the events it listens to.
    for (const event of ["spotify-status-update", "media-source-update", "media-secondary-update", "audio-spectrum"])
      await app.evaluate("main", send("plugin:event|listen", { event }));
  });
  afterAll(async () => {
    await app?.close();
    await rm(dir, { recursive: true, force: true });
  });

  it("tells the page what plays, with a moving position and the album art", async () => {
    // a few reports of the first track, its position moving on past where it began
    await app.waitFor(
      "main",
      `(() => { const p = window.__media.status.filter((s) => s.title === 'Lagu Uji');
        return p.length > 2 && p.at(-1).position_secs > p[0].position_secs && p.at(-1).position_secs > 30; })()`,
      true,
    );
    const status = await media<Array<Record<string, unknown>>>("window.__media.status");
    const playing = status.filter((s) => s.title === "Lagu Uji");
    expect(playing.length).toBeGreaterThan(2);
    const first = playing[0];
    const last = playing[playing.length - 1];
    // Key order as sent (read in the page: the automation answer sorts keys).
    expect(await media("Object.keys(window.__media.status[0]).join(',')")).toBe(
      "title,artist,is_playing,album_art,position_secs,duration_secs",
    );
    expect(first).toMatchObject({ artist: "Penyanyi", is_playing: true, duration_secs: 240 });
    expect(last.position_secs as number).toBeGreaterThan(first.position_secs as number);
    expect(last.position_secs as number).toBeGreaterThan(30);
    // After the track change the picture is sent once, then the empty string.
    await app.waitFor("main", "window.__media.status.filter((s) => s.title === 'Lagu Kedua').length > 3", true);
    const second = (await media<Array<Record<string, unknown>>>("window.__media.status")).filter(
      (s) => s.title === "Lagu Kedua",
    );
    expect(second.map((s) => s.album_art !== "")).toEqual([true, ...second.slice(1).map(() => false)]);
    expect(second[0].album_art).toBe(`data:image/png;base64,${PIXEL_PNG}`);
    expect(second[0].position_secs as number).toBeLessThan(1);
    expect(await media("window.__media.source.at(-1)")).toEqual({ kind: "music", app: "Spotify.exe", site: "" });
    expect(await media("window.__media.secondary.at(-1)")).toBeNull();
  });

  it("sends spectrum levels only while the spectrum is switched on", async () => {
    // The page's player shows the playing session and switches the analyser on by itself.
    await app.waitFor("main", "window.__media.spectrum.length > 10", true).catch(async (e) => {
      throw new Error(`${e.message}\n${app.output()}`);
    });
    const levels = await media<number[][]>("window.__media.spectrum.slice(-5)");
    for (const l of levels) {
      expect(l).toHaveLength(5);
      // The 1 kHz tone fills the middle band.
      expect(l[2]).toBe(1);
      expect(Math.max(...l)).toBe(l[2]);
    }
    await app.evaluate("main", send("spectrum_set_active", { active: false }));
    // levels already on their way still arrive; then none for a while
    const stopped = await steady(() => media<number>("window.__media.spectrum.length"), 300);
    await sleep(500);
    expect(await media("window.__media.spectrum.length")).toBe(stopped);
  });

  it("a playback command reaches the session", async () => {
    await app.evaluate("main", send("media_toggle_play", {}));
    await app.waitFor("main", "window.__media.status.at(-1).is_playing", false);
    mkdirSync(shots, { recursive: true });
    await run("/usr/bin/import", ["-window", "root", path.join(shots, "native-media.png")], {
      env: { ...process.env, DISPLAY: app.display },
    });
  });
});
