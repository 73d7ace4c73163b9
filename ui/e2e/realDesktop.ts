// The desktop services a real user's tarnel talks to, started privately: a
// session bus, a PulseAudio daemon with a null sink, and mpv (with its MPRIS
// plug-in) playing a tagged tone with a cover beside it. The executable
// joins them through `nativeEnv`.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { until } from "./helpers";
import { startSessionBus } from "./sessionBus";

const run = promisify(execFile);

export interface RealDesktop {
  /** The environment of the services' own clients (playerctl, pactl). */
  env: NodeJS.ProcessEnv;
  /** What the executable needs to find the bus and the sound server. */
  nativeEnv: Record<string, string>;
  /** playerctl on mpv; "" when it fails. */
  playerctl(...args: string[]): Promise<string>;
  /** Starts another mpv, a tone titled `title`; resolves once every player plays. */
  startPlayer(title: string): Promise<void>;
  close(): Promise<void>;
}

// Ends a child and waits for it to be gone.
async function end(child: ChildProcess | undefined): Promise<void> {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const gone = new Promise((r) => child.once("exit", r));
  child.kill("SIGKILL");
  await gone;
}

/** Starts the bus, the sound server and mpv, and resolves once mpv says it plays. `seconds` is the tone's length. */
export async function startRealDesktop(seconds = 600): Promise<RealDesktop> {
  const dir = await mkdtemp(path.join(tmpdir(), "tarnel-desktop-"));
  const address = `unix:path=${dir}/bus`;
  const pulseSocket = `${dir}/pulse`;
  const env: NodeJS.ProcessEnv = {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    HOME: dir,
    XDG_RUNTIME_DIR: dir,
    XDG_CONFIG_HOME: `${dir}/config`,
    PULSE_RUNTIME_PATH: `${dir}/pulse-runtime`,
    PULSE_STATE_PATH: `${dir}/pulse-state`,
    DBUS_SESSION_BUS_ADDRESS: address,
    PULSE_SERVER: `unix:${pulseSocket}`,
  };
  const children: ChildProcess[] = [];
  const close = async () => {
    for (const child of children.reverse()) await end(child);
    await rm(dir, { recursive: true, force: true });
  };
  const playerctl = async (...args: string[]) => {
    try {
      return (await run("playerctl", ["-p", "mpv", ...args], { env })).stdout.trim();
    } catch {
      return "";
    }
  };
  const ffmpeg = (...args: string[]) => run("ffmpeg", ["-loglevel", "error", ...args], { cwd: dir });
  // Each player's tone in a file of its own; the second and later ones take
  // the bus name "org.mpris.MediaPlayer2.mpv.instance<pid>".
  let players = 0;
  const startPlayer = async (title: string) => {
    const file = `tone${++players}.flac`;
    await ffmpeg("-f", "lavfi", "-i", `sine=frequency=1000:duration=${seconds}`, "-metadata", `title=${title}`,
                 "-metadata", "artist=Penyanyi Uji", "-metadata", "album=Album Uji", "-c:a", "flac", file);
    children.push(
      spawn(
        "mpv",
        ["--no-config", "--no-terminal", "--idle=yes", "--keep-open=yes", "--vo=null", "--ao=pulse",
         "--script=/usr/lib/mpv-mpris/mpris.so", `${dir}/${file}`],
        { stdio: "ignore", env },
      ),
    );
    const playing = () => run("playerctl", ["-a", "status"], { env }).then((r) => r.stdout.split("\n").filter((l) => l === "Playing").length, () => 0);
    await until(playing, (n) => n === players, 60_000, 100);
  };
  try {
    children.push(await startSessionBus(address, env));
    children.push(
      spawn(
        "pulseaudio",
        ["-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--log-target=stderr", "--log-level=error",
         "-L", "module-null-sink sink_name=tarnel_test rate=48000 channels=2",
         "-L", `module-native-protocol-unix auth-anonymous=1 socket=${pulseSocket}`],
        { stdio: "ignore", env },
      ),
    );
    await ffmpeg("-f", "lavfi", "-i", "color=c=orange:s=16x16", "-frames:v", "1", "cover.png");
    await until(() => run("pactl", ["info"], { env }).then(() => true, () => false), (ok) => ok, 60_000, 100);
    await startPlayer("Nada Uji");
  } catch (err) {
    await close();
    throw err;
  }
  return { env, nativeEnv: { DBUS_SESSION_BUS_ADDRESS: address, PULSE_SERVER: `unix:${pulseSocket}` }, playerctl, startPlayer, close };
}
