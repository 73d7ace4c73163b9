// The player in the real executable against the real desktop: no scenario,
// a private session bus and PulseAudio daemon of the test's own, and mpv
// (with its MPRIS plug-in) playing a tagged tone on the daemon's null sink.
// The tarnel shows the player's title and cover, its spectrum bars follow
// the tone, and a real click on pause reaches mpv (playerctl says so).
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { clickOn, steady, until } from "./helpers";
import { nativeExecutable, startNative, type NativeApp } from "./native";

const exe = nativeExecutable();
const run = promisify(execFile);

// Ends a child and waits for it to be gone.
async function end(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.once("exit", r));
  child.kill("SIGKILL");
  await gone;
}

describe.skipIf(!exe)("the player in the real executable, against a real player", () => {
  let app: NativeApp;
  let dir: string;
  let bus: ChildProcess | undefined;
  let pulse: ChildProcess | undefined;
  let player: ChildProcess | undefined;
  let env: NodeJS.ProcessEnv;

  const playerctl = async (...args: string[]) => {
    try {
      return (await run("playerctl", ["-p", "mpv", ...args], { env })).stdout.trim();
    } catch {
      return "";
    }
  };

  beforeAll(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "tarnel-desktop-"));
    const address = `unix:path=${dir}/bus`;
    const pulseSocket = `${dir}/pulse`;
    env = {
      PATH: process.env.PATH ?? "/usr/bin:/bin",
      HOME: dir,
      XDG_RUNTIME_DIR: dir,
      XDG_CONFIG_HOME: `${dir}/config`,
      PULSE_RUNTIME_PATH: `${dir}/pulse-runtime`,
      PULSE_STATE_PATH: `${dir}/pulse-state`,
      DBUS_SESSION_BUS_ADDRESS: address,
      PULSE_SERVER: `unix:${pulseSocket}`,
    };
    bus = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", `--address=${address}`], { stdio: "ignore", env });
    pulse = spawn(
      "pulseaudio",
      ["-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr", "--log-level=error",
       "-L", "module-null-sink sink_name=tarnel_test rate=48000 channels=2",
       "-L", `module-native-protocol-unix auth-anonymous=1 socket=${pulseSocket}`],
      { stdio: "ignore", env },
    );
    const ffmpeg = (...args: string[]) => run("ffmpeg", ["-loglevel", "error", ...args], { cwd: dir });
    await ffmpeg("-f", "lavfi", "-i", "sine=frequency=1000:duration=600", "-metadata", "title=Nada Uji",
                 "-metadata", "artist=Penyanyi Uji", "-metadata", "album=Album Uji", "-c:a", "flac", "tone.flac");
    await ffmpeg("-f", "lavfi", "-i", "color=c=orange:s=16x16", "-frames:v", "1", "cover.png");
    await until(() => run("pactl", ["info"], { env }).then(() => true, () => false), (ok) => ok, 60_000, 100);
    player = spawn(
      "mpv",
      ["--no-config", "--no-terminal", "--idle=yes", "--keep-open=yes", "--vo=null", "--ao=pulse",
       "--script=/usr/lib/mpv-mpris/mpris.so", `${dir}/tone.flac`],
      { stdio: "ignore", env },
    );
    await until(() => playerctl("status"), (s) => s === "Playing", 60_000, 100);

    app = await startNative(
      exe!,
      { tarnelEnabled: true, languageChosen: true, language: "en" },
      { compositor: true, env: { DBUS_SESSION_BUS_ADDRESS: address, PULSE_SERVER: `unix:${pulseSocket}` } },
    );
  }, 120_000);
  afterAll(async () => {
    await app?.close();
    await end(player);
    await end(pulse);
    await end(bus);
    if (dir) await rm(dir, { recursive: true, force: true });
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
