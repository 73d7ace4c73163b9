// The player in the real executable against the real desktop: no scenario,
// a private session bus and PulseAudio daemon of the test's own, and mpv
// (with its MPRIS plug-in) playing a tagged tone on the daemon's null sink.
// The tarnel shows the player's title and cover, its spectrum bars follow
// the tone, and a real click on pause reaches mpv (playerctl says so). A
// sound the page itself plays never makes the tarnel a player on the bus.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clickOn, steady, until } from "./helpers";
import { plugCharger, startBatteryBus, type MockSystemBus } from "./mockSystemBus";
import { nativeExecutable, startNative, type NativeApp } from "./native";
import { startRealDesktop, type RealDesktop } from "./realDesktop";
import { bothReadUnplugged, recordPowerReaders } from "./powerReaders";

const exe = nativeExecutable();
const run = promisify(execFile);

describe.skipIf(!exe)("the player in the real executable, against a real player", () => {
  let app: NativeApp;
  let desktop: RealDesktop | undefined;
  let battery: MockSystemBus | undefined;
  const playerctl = (...args: string[]) => desktop!.playerctl(...args);

  beforeAll(async () => {
    desktop = await startRealDesktop();
    battery = await startBatteryBus();
    app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, {
      compositor: true,
      env: { ...desktop.nativeEnv, DBUS_SYSTEM_BUS_ADDRESS: battery.address },
    });
  }, 120_000);
  afterAll(async () => {
    await app?.close();
    await battery?.close();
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

  it("never lists the page as a media player while its sounds play, nor takes them for a session", async () => {
    const env = desktop!.env;
    const names = async () =>
      (await run("gdbus", ["call", "--address", env.DBUS_SESSION_BUS_ADDRESS!, "--dest", "org.freedesktop.DBus",
                           "--object-path", "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.ListNames"], { env }))
        .stdout;
    // A tone of the page's own, made in the page, looped and titled for the
    // media session: any sound the page plays made its web process publish
    // a player.
    const played = await app.evaluate("main", `(() => {
      const rate = 8000, n = rate * 2, buf = new ArrayBuffer(44 + n * 2), v = new DataView(buf);
      const put = (at, s) => [...s].forEach((c, i) => v.setUint8(at + i, c.charCodeAt(0)));
      put(0, "RIFF"); v.setUint32(4, 36 + n * 2, true); put(8, "WAVE"); put(12, "fmt "); v.setUint32(16, 16, true);
      v.setUint16(20, 1, true); v.setUint16(22, 1, true); v.setUint32(24, rate, true); v.setUint32(28, rate * 2, true);
      v.setUint16(32, 2, true); v.setUint16(34, 16, true); put(36, "data"); v.setUint32(40, n * 2, true);
      for (let i = 0; i < n; i++) v.setInt16(44 + i * 2, Math.round(Math.sin(i * 2 * Math.PI * 440 / rate) * 8000), true);
      const a = new Audio(URL.createObjectURL(new Blob([buf], { type: "audio/wav" })));
      a.loop = true;
      navigator.mediaSession.metadata = new MediaMetadata({ title: "Suara Halaman", artist: "Tarnel" });
      window.__ownSound = a;
      a.play().catch((e) => { window.__ownSoundError = String(e); });
      return true;
    })()`);
    expect(played).toBe(true);
    await app.waitFor("main", "!!window.__ownSound && !window.__ownSound.paused && window.__ownSound.currentTime > 1", true, 30_000);
    // It sounds, on the daemon, from the web process.
    const webStreams = async () =>
      (await run("pactl", ["list", "sink-inputs"], { env })).stdout
        .split(/^Sink Input #/m)
        .filter((s) => s.includes('application.process.binary = "WebKitWebProcess"')).length;
    await until(webStreams, (n) => n > 0, 30_000, 100);
    // Nobody on the bus but mpv is a player: the web process reaches no
    // session bus.
    expect([...(await names()).matchAll(/'(org\.mpris\.MediaPlayer2\.[^']+)'/g)].map((m) => m[1])).toEqual([
      "org.mpris.MediaPlayer2.mpv",
    ]);
    expect((await run("playerctl", ["-l"], { env })).stdout.trim()).toBe("mpv");
    // mpv paused, the page's sound playing: the tarnel's session is still mpv.
    await run("playerctl", ["-p", "mpv", "pause"], { env });
    await app.waitFor(
      "main",
      "document.querySelector('[data-expanded-player]')?.textContent.includes('Nada Uji') && !!document.querySelector(\"button[aria-label='Play']\")",
      true,
      30_000,
    );
    await app.evaluate("main", "(window.__ownSound.pause(), true)");
    await run("playerctl", ["-p", "mpv", "play"], { env });
  });

  it("sounds when the charger goes in, and closes the sound's stream once it has ended", async () => {
    // The web process's streams on the daemon, by number: the sound's own
    // opens with it and is closed once it has ended.
    const streams = async () =>
      (await run("pactl", ["list", "sink-inputs"], { env: desktop!.env })).stdout
        .split(/^Sink Input #/m)
        .filter((s) => s.includes('application.process.binary = "WebKitWebProcess"'))
        .map((s) => s.split("\n")[0]);
    const before = new Set(await streams());
    await app.waitFor("main", "!!window.__TARNEL_BRIDGE__", true);
    await recordPowerReaders(app);
    await bothReadUnplugged(app);
    await plugCharger(battery!, true);
    const sound = (await until(streams, (l) => l.some((id) => !before.has(id)), 30_000, 50)).find((id) => !before.has(id));
    await until(streams, (l) => !l.includes(sound!), 30_000, 100);
    await plugCharger(battery!, false);
  });
});
