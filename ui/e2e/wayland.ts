// Headless Wayland compositors for the end-to-end tests, each started once
// per test file: sway (wlroots: the layer shell, screenshots by grim, a
// virtual pointer and keyboard), mutter (GNOME's: neither, the tarnel runs
// through its XWayland) and KWin (KDE's: the layer shell and the blur,
// screenshots through its own interface on the session bus). The executable
// reaches them by socket path.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync, readdirSync } from "node:fs";
import { chmod, chown, copyFile, mkdir, mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";
import { promisify } from "node:util";
import { shotFile, until } from "./helpers";
import type { Pixels } from "./screenReading";
import { startSessionBus } from "./sessionBus";

const run = promisify(execFile);
const PATH = process.env.PATH ?? "/usr/bin:/bin";

/** The unprivileged user sway runs as when the tests run as root (sway refuses root). */
export const TEST_USER = "tarnel-test";

/** Page code: the box of the tarnel's shape in its window, rounded: [left, top, right, bottom]. */
export const SHAPE = `(() => { const r = document.querySelector('[data-tarnel-content]').getBoundingClientRect();
  return [Math.round(r.left), Math.round(r.top), Math.round(r.right), Math.round(r.bottom)]; })()`;

/**
 * Whether a screenshot shows the shape `[l, t, r, b]` of a window whose
 * corner stands at (x, y): dark at its centre, light beside it and below it
 * (the white windows the tests keep under the tarnel).
 */
export const shapeShownAt =
  (x: number, y: number, [l, t, r, b]: number[]) =>
  (px: (x: number, y: number) => number[]): boolean => {
    const [cx, cy] = [x + (l + r) / 2, y + (t + b) / 2];
    return Math.max(...px(cx, cy)) < 40 && Math.min(...px(x + 10, cy)) > 200 && Math.min(...px(cx, y + b + 20)) > 200;
  };

/**
 * Waits for a screenshot that `inPlace` accepts, then asks it of the next
 * twenty (and whatever `also` checks beside each), and that the tarnel did
 * not move itself meanwhile.
 */
export async function staysInPlace(
  app: { output(): string },
  pixels: (name?: string) => Promise<Pixels>,
  inPlace: (px: Pixels) => boolean,
  shot: string,
  also: () => Promise<void> = async () => undefined,
): Promise<void> {
  await until(() => pixels(shot), inPlace, 60_000, 100, "the shape at the top centre of the screenshot");
  const settled = app.output().length;
  for (let i = 0; i < 20; i++) {
    await also();
    if (!inPlace(await pixels())) throw new Error(`the shape left its place in screenshot ${i + 1} of 20`);
  }
  if (app.output().slice(settled).includes("Tarnel bergeser")) throw new Error("the tarnel moved itself");
}

export interface Compositor {
  /** What a client needs to reach it: WAYLAND_DISPLAY as a path, DISPLAY (and XAUTHORITY) of its XWayland. */
  env: Record<string, string>;
  width: number;
  height: number;
  /** What the compositor printed. */
  output(): string;
  close(): Promise<void>;
}

/** A process group of ours, ended whole. */
function endGroup(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null || !child.pid) return Promise.resolve();
  const gone = new Promise<void>((r) => child.once("exit", () => r()));
  const kill = (signal: NodeJS.Signals) => {
    try {
      process.kill(-child.pid!, signal);
    } catch {
      // gone
    }
  };
  kill("SIGTERM");
  const timer = setTimeout(() => kill("SIGKILL"), 3000);
  return gone.finally(() => clearTimeout(timer));
}

// The tests' own user, made once if missing (another test may make it at the
// same moment: then it exists all the same).
/** A compositor started in a process group of its own, and the last of what it said. */
function spawnCompositor(command: string[], env: NodeJS.ProcessEnv): { child: ChildProcess; log: () => string } {
  const child = spawn(command[0], command.slice(1), { env, detached: true, stdio: ["ignore", "pipe", "pipe"] });
  let log = "";
  const keep = (c: Buffer) => (log = (log + c.toString()).slice(-20000));
  child.stdout?.on("data", keep);
  child.stderr?.on("data", keep);
  return { child, log: () => log };
}

async function testUser(): Promise<{ uid: number; gid: number } | null> {
  if (process.getuid?.() !== 0) return null;
  const ids = () =>
    Promise.all([run("id", ["-u", TEST_USER]), run("id", ["-g", TEST_USER])]).then(
      ([u, g]) => ({ uid: Number(u.stdout.trim()), gid: Number(g.stdout.trim()) }),
      () => null,
    );
  const known = await ids();
  if (known) return known;
  await run("useradd", ["-r", "-M", "-s", "/usr/sbin/nologin", TEST_USER]).catch(() => undefined);
  const made = await ids();
  if (!made) throw new Error(`cannot make the user ${TEST_USER}`);
  return made;
}

/** A compositor's screen as the tests read it. */
export interface Screen {
  /** A screenshot, as a reader of its pixels' [r, g, b]; a copy is kept in the shots folder as `name`. */
  pixels(name?: string): Promise<Pixels>;
  /** Starts a client of the compositor (a window below the tarnel); ended with it. */
  client(command: string[], env?: Record<string, string>): ChildProcess;
}

/** The pointer of a driver that takes one command a line ("move x y", "down", "up"). */
function pointerOver(send: (line: string) => Promise<unknown>): Omit<Input, "type"> {
  const move = async (x: number, y: number) => void (await send(`move ${Math.round(x)} ${Math.round(y)}`));
  const press = async () => void (await send("down"));
  const release = async () => void (await send("up"));
  return { move, press, release, click: async (x, y) => (await move(x, y), await press(), await release()) };
}

/** A compositor's pointer and keyboard as the tests drive them. */
export interface Input {
  /** The pointer: to (x, y), the left button down and up, and a left click there. */
  move(x: number, y: number): Promise<void>;
  press(): Promise<void>;
  release(): Promise<void>;
  click(x: number, y: number): Promise<void>;
  /** Types text into the focused surface. */
  type(text: string): Promise<void>;
}

export interface SwayNode {
  id: number;
  name: string | null;
  type: string;
  focused: boolean;
  app_id?: string | null;
  rect: { x: number; y: number; width: number; height: number };
  nodes: SwayNode[];
  floating_nodes: SwayNode[];
}

export interface Sway extends Compositor, Screen, Input {
  /** swaymsg with these arguments; its output. */
  msg(...args: string[]): Promise<string>;
  /** Every window sway manages, from its tree. */
  views(): Promise<SwayNode[]>;
  // pixels: a screenshot by grim; the pointer a virtual one of ours, the keyboard wtype's.
}

function walk(node: SwayNode, out: SwayNode[] = []): SwayNode[] {
  if ((node.type === "con" || node.type === "floating_con") && node.nodes.length === 0) out.push(node);
  for (const n of [...node.nodes, ...node.floating_nodes]) walk(n, out);
  return out;
}

/** The rgb bytes of a PNG file, as a pixel reader of an image `width` px wide. */
async function pngPixels(file: string, width: number): Promise<Pixels> {
  const { stdout } = await run("/usr/bin/convert", [file, "-depth", "8", "rgb:-"], { encoding: "buffer", maxBuffer: 32 << 20 });
  return (x, y) => {
    const o = (y * width + x) * 3;
    return [stdout[o], stdout[o + 1], stdout[o + 2]];
  };
}

/**
 * A headless sway with one output (pixman renderer, XWayland on demand), run
 * as the tests' own user in a runtime folder of its own, and the virtual
 * pointer of tarnel_wayland_pointer (from `buildDir`) on its seat.
 */
export async function startSway(buildDir: string, width = 1920, height = 1080): Promise<Sway> {
  const user = await testUser();
  const dir = await mkdtemp(path.join(tmpdir(), "tarnel-sway-"));
  await chmod(dir, 0o755);
  const runtime = path.join(dir, "run");
  await mkdir(runtime, { mode: 0o700 });
  if (user) await chown(runtime, user.uid, user.gid);
  const config = path.join(dir, "config");
  await writeFile(
    config,
    [
      `output HEADLESS-1 resolution ${width}x${height} position 0 0`,
      "default_border none",
      "focus_follows_mouse no",
      // XWayland's display, for a tarnel forced onto X11, open to root
      // (sway's XWayland lets only its own user in)
      `exec xhost +si:localuser:root && printf '%s' "$DISPLAY" > ${runtime}/x-display`,
    ].join("\n") + "\n",
  );
  await chmod(config, 0o644);
  const swayEnv = {
    PATH,
    HOME: dir,
    LC_ALL: "C.UTF-8",
    XDG_RUNTIME_DIR: runtime,
    SWAYSOCK: path.join(runtime, "sway.sock"),
    WLR_BACKENDS: "headless",
    WLR_RENDERER: "pixman",
    WLR_LIBINPUT_NO_DEVICES: "1",
    WLR_HEADLESS_OUTPUTS: "1",
  };
  // TARNEL_SWAY_DEBUG set: sway logs at its debug level (output() tells what it did with the input).
  const debug = process.env.TARNEL_SWAY_DEBUG ? ["-d"] : [];
  const command = user ? ["runuser", "-u", TEST_USER, "--", "sway", ...debug, "-c", config] : ["sway", ...debug, "-c", config];
  const { child: sway, log: swayLog } = spawnCompositor(command, swayEnv);
  const children: ChildProcess[] = [];
  const close = async () => {
    for (const c of children.reverse()) await endGroup(c);
    await endGroup(sway);
    await rm(dir, { recursive: true, force: true });
  };

  const socket = () => readdirSync(runtime).find((n) => /^wayland-\d+$/.test(n));
  const msgEnv = { PATH, SWAYSOCK: swayEnv.SWAYSOCK };
  const msg = async (...args: string[]) => (await run("swaymsg", args, { env: msgEnv })).stdout;
  try {
    await until(
      async () => {
        if (sway.exitCode !== null) throw new Error(`sway ended: ${swayLog()}`);
        return !!socket() && existsSync(path.join(runtime, "x-display")) && (await msg("-t", "get_version").then(() => true, () => false));
      },
      (up) => up,
      60_000,
      100,
      "sway to answer",
    );
  } catch (err) {
    await close();
    throw err;
  }
  const display = (await readFile(path.join(runtime, "x-display"), "utf8")).trim();
  const env: Record<string, string> = { WAYLAND_DISPLAY: path.join(runtime, socket()!), DISPLAY: display };

  const client = (cmd: string[], extra: Record<string, string> = {}) => {
    const child = spawn(cmd[0], cmd.slice(1), {
      env: { PATH, HOME: dir, LC_ALL: "C.UTF-8", XDG_RUNTIME_DIR: dir, ...env, ...extra },
      detached: true,
      stdio: ["ignore", "pipe", "ignore"],
    });
    child.stdout!.resume();
    children.push(child);
    return child;
  };

  // The pointer: one virtual device for the whole run, answering each command.
  const pointer = spawn(path.join(buildDir, "tarnel_wayland_pointer"), [String(width), String(height)], {
    env: { PATH, WAYLAND_DISPLAY: env.WAYLAND_DISPLAY },
    detached: true,
    stdio: ["pipe", "pipe", "inherit"],
  });
  children.push(pointer);
  const lines = createInterface({ input: pointer.stdout! })[Symbol.asyncIterator]();
  const answer = async () => {
    const next = await lines.next();
    if (next.done || (next.value !== "ok" && next.value !== "ready")) throw new Error(`the virtual pointer said ${next.value}`);
  };
  await answer();
  // A keyboard on the seat for the whole run (wtype's own lasts only while
  // it types, too short for a client to take the keyboard up in between):
  // one that types nothing and waits.
  client(["wtype", "-s", "3600000"]);
  const send = async (line: string) => {
    pointer.stdin!.write(line + "\n");
    await answer();
  };

  return {
    env,
    width,
    height,
    output: swayLog,
    close,
    msg,
    async views() {
      return walk(JSON.parse(await msg("-t", "get_tree", "-r")) as SwayNode);
    },
    async pixels(name) {
      const shot = await mkdtemp(path.join(tmpdir(), "tarnel-grim-"));
      try {
        const file = path.join(shot, "screen.png");
        await run("grim", ["-t", "png", file], { env: { PATH, WAYLAND_DISPLAY: env.WAYLAND_DISPLAY } });
        if (name) await copyFile(file, shotFile(name)).catch(() => undefined);
        return await pngPixels(file, width);
      } finally {
        await rm(shot, { recursive: true, force: true });
      }
    },
    ...pointerOver(send),
    async type(text) {
      // Each wtype brings a keyboard of its own whose keymap reaches the
      // client with its first key: a pause first lets the client take the
      // keymap up before the keys (else the first one is lost).
      await run("wtype", ["-s", "300", "-d", "20", text], { env: { PATH, WAYLAND_DISPLAY: env.WAYLAND_DISPLAY } });
    },

    client,
  };
}

export interface Mutter extends Compositor, Screen, Input {
  /** xdotool on mutter's XWayland. */
  xdotool(...args: string[]): Promise<string>;
  // pixels: through mutter's screen-cast interface; the pointer and the
  // keyboard those of mutter's remote-desktop session.
}

/**
 * One remote-desktop session of mutter's on its bus (`mutter_input.py`),
 * held for the whole run: a command a line, answered once mutter took it.
 */
async function remoteInput(env: NodeJS.ProcessEnv, width: number, height: number): Promise<{
  child: ChildProcess;
  send: (line: string) => Promise<void>;
}> {
  const driver = path.join(path.dirname(fileURLToPath(import.meta.url)), "mutter_input.py");
  const child = spawn("/usr/bin/python3", [driver, String(width), String(height)], {
    env,
    detached: true,
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = createInterface({ input: child.stdout! })[Symbol.asyncIterator]();
  const answer = async () => {
    const next = await lines.next();
    if (next.done || (next.value !== "ok" && next.value !== "ready"))
      throw new Error(`mutter's remote desktop said ${next.value}`);
  };
  try {
    await answer();
  } catch (err) {
    await endGroup(child);
    throw err;
  }
  // One command at a time, each with its own answer.
  let last = Promise.resolve();
  const send = (line: string) => {
    const sent = last.then(() => {
      child.stdin!.write(line + "\n");
      return answer();
    });
    last = sent.catch(() => undefined);
    return sent;
  };
  return { child, send };
}

/**
 * mutter headless with one virtual monitor, on a private session bus, with
 * its XWayland (whose display it names in its log, and whose authority
 * file it keeps in its runtime folder), and a pointer and a keyboard of its
 * remote-desktop interface on its seat; mutter runs as whoever runs the
 * tests, root included. Its screenshots come as frames of a screen cast over
 * PipeWire, so a PipeWire daemon and its session manager (which links a
 * stream to its reader) run on the same bus and runtime folder (mutter
 * connects to PipeWire when a screen cast starts).
 */
export async function startMutter(width = 1920, height = 1080): Promise<Mutter> {
  const dir = await mkdtemp(path.join(tmpdir(), "tarnel-mutter-"));
  const runtime = path.join(dir, "run");
  await mkdir(runtime, { mode: 0o700 });
  const shotDir = path.join(dir, "shots");
  await mkdir(shotDir);
  const env0 = { PATH, HOME: dir, LC_ALL: "C.UTF-8", XDG_RUNTIME_DIR: runtime, DBUS_SESSION_BUS_ADDRESS: `unix:path=${dir}/bus` };
  const bus = await startSessionBus(env0.DBUS_SESSION_BUS_ADDRESS, env0);
  const { child: pipewire, log: pipewireLog } = spawnCompositor(["pipewire"], env0);
  const { child: wireplumber } = spawnCompositor(["wireplumber"], env0);
  const { child: mutter, log: mutterLog } = spawnCompositor(
    ["mutter", "--wayland", "--headless", "--virtual-monitor", `${width}x${height}`],
    env0,
  );
  const children: ChildProcess[] = [];
  const close = async () => {
    for (const c of children.reverse()) await endGroup(c);
    await endGroup(mutter);
    await endGroup(wireplumber);
    await endGroup(pipewire);
    bus.kill("SIGKILL");
    await rm(dir, { recursive: true, force: true });
  };
  const shoot = async (file: string) => {
    const script = path.join(path.dirname(fileURLToPath(import.meta.url)), "mutter_screenshot.py");
    await rm(file, { force: true });
    await run("/usr/bin/python3", [script, file], { env: env0 });
  };
  const socket = () => readdirSync(runtime).find((n) => /^wayland-\d+$/.test(n));
  const auth = () => readdirSync(runtime).find((n) => n.startsWith(".mutter-Xwaylandauth."));
  const display = () => /Using public X11 display (:\d+)/.exec(mutterLog())?.[1];
  try {
    await until(
      async () => {
        if (mutter.exitCode !== null) throw new Error(`mutter ended: ${mutterLog()}`);
        if (pipewire.exitCode !== null) throw new Error(`pipewire ended: ${pipewireLog()}`);
        return !!socket() && !!auth() && !!display() && existsSync(path.join(runtime, "pipewire-0"));
      },
      (up) => up,
      60_000,
      100,
      "mutter's and PipeWire's sockets",
    );
    // Screenshots answer once the session manager has come up too.
    await until(
      () => shoot(path.join(shotDir, "first.png")).then(() => true, () => false),
      (up) => up,
      60_000,
      100,
      "mutter's screenshots",
    );
  } catch (err) {
    await close();
    throw err;
  }
  const env: Record<string, string> = {
    WAYLAND_DISPLAY: path.join(runtime, socket()!),
    DISPLAY: display()!,
    XAUTHORITY: path.join(runtime, auth()!),
  };
  let input: Awaited<ReturnType<typeof remoteInput>>;
  try {
    input = await remoteInput(env0, width, height);
  } catch (err) {
    await close();
    throw err;
  }
  children.push(input.child);
  const send = input.send;
  return {
    env,
    width,
    height,
    output: mutterLog,
    close,
    xdotool: async (...args: string[]) => (await run("xdotool", args, { env: { PATH, ...env } })).stdout,
    async pixels(name) {
      const file = path.join(shotDir, "screen.png");
      await shoot(file);
      if (name) await copyFile(file, shotFile(name)).catch(() => undefined);
      return pngPixels(file, width);
    },
    ...pointerOver(send),
    type: (text) => send(`type ${text}`),
    client(cmd, extra = {}) {
      const child = spawn(cmd[0], cmd.slice(1), {
        env: { PATH, HOME: dir, LC_ALL: "C.UTF-8", XDG_RUNTIME_DIR: runtime, ...env, ...extra },
        detached: true,
        stdio: ["ignore", "pipe", "ignore"],
      });
      children.push(child);
      return child;
    },
  };
}

export interface Kwin extends Compositor, Screen {
  // pixels: through KWin's screenshot interface.
  /** Loads or unloads one of KWin's effects (e.g. "blur") through its session-bus interface. */
  effect(name: string, on: boolean): Promise<void>;
}

/** The dynamic loader KWin is started through (see startKwin). */
function programLoader(): string {
  const loader = ["/lib64/ld-linux-x86-64.so.2", "/lib/ld-linux-aarch64.so.1"].find((l) => existsSync(l));
  if (!loader) throw new Error("no dynamic loader known for this machine");
  return loader;
}

/**
 * KWin headless (its virtual backend, one output, no XWayland, no lock
 * screen), as whoever runs the tests, on a private session bus, drawing with
 * OpenGL on Mesa's software rasteriser: its blur effect runs only there, and
 * is turned on in its configuration (on a software renderer it is off by
 * default). Debian gives kwin_wayland a file capability that a container's
 * bounding set may lack, which makes the kernel refuse to start it: it is
 * started through the dynamic loader, which takes no capability, and then
 * has to be told that the platform plug-in built into it is its own.
 */
export async function startKwin(width = 1920, height = 1080): Promise<Kwin> {
  const dir = await mkdtemp(path.join(tmpdir(), "tarnel-kwin-"));
  const runtime = path.join(dir, "run");
  const config = path.join(dir, "config");
  await mkdir(runtime, { mode: 0o700 });
  await mkdir(config);
  await writeFile(path.join(config, "kwinrc"), "[Plugins]\nblurEnabled=true\n");
  const env0 = {
    PATH,
    HOME: dir,
    LC_ALL: "C.UTF-8",
    XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: config,
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${dir}/bus`,
  };
  const bus = await startSessionBus(env0.DBUS_SESSION_BUS_ADDRESS, env0);
  const socket = path.join(runtime, "wayland-kwin");
  const { child: kwin, log: kwinLog } = spawnCompositor(
    [programLoader(), "/usr/bin/kwin_wayland", "--virtual", "--width", String(width), "--height", String(height),
     "--no-lockscreen", "--socket", socket],
    {
      ...env0,
      KWIN_FORCE_OWN_QPA: "1",
      KWIN_COMPOSE: "O2",
      LIBGL_ALWAYS_SOFTWARE: "1",
      // Lends the screenshot interface to the tests' script.
      KWIN_SCREENSHOT_NO_PERMISSION_CHECKS: "1",
    },
  );
  const children: ChildProcess[] = [];
  const close = async () => {
    for (const c of children.reverse()) await endGroup(c);
    await endGroup(kwin);
    bus.kill("SIGKILL");
    await rm(dir, { recursive: true, force: true });
  };
  const shoot = async (file: string) => {
    const script = path.join(path.dirname(fileURLToPath(import.meta.url)), "kwin_screenshot.py");
    const { stdout } = await run("/usr/bin/python3", [script, file], { env: env0 });
    return JSON.parse(stdout) as { width: number; height: number; stride: number };
  };
  const shotDir = path.join(dir, "shots");
  await mkdir(shotDir);
  try {
    await until(
      async () => {
        if (kwin.exitCode !== null) throw new Error(`kwin ended: ${kwinLog()}`);
        return existsSync(socket) && (await shoot(path.join(shotDir, "first")).then(() => true, () => false));
      },
      (up) => up,
      60_000,
      100,
      "KWin's socket and screenshots",
    );
  } catch (err) {
    await close();
    throw err;
  }
  const env: Record<string, string> = { WAYLAND_DISPLAY: socket };
  return {
    env,
    width,
    height,
    output: kwinLog,
    close,
    async pixels(name) {
      const file = path.join(shotDir, "screen");
      const { width: w, height: h, stride } = await shoot(file);
      if (name && stride === w * 4)
        await run("/usr/bin/convert", ["-size", `${w}x${h}`, "-depth", "8", `bgra:${file}`, shotFile(name)])
          .catch(() => undefined);
      const bytes = await readFile(file);
      return (x, y) => {
        if (x < 0 || y < 0 || x >= w) return [0, 0, 0];
        const o = y * stride + x * 4;
        return [bytes[o + 2], bytes[o + 1], bytes[o]];
      };
    },
    client(cmd, extra = {}) {
      const child = spawn(cmd[0], cmd.slice(1), {
        env: { PATH, HOME: dir, LC_ALL: "C.UTF-8", XDG_RUNTIME_DIR: runtime, ...env, ...extra },
        detached: true,
        stdio: ["ignore", "pipe", "ignore"],
      });
      child.stdout!.resume();
      children.push(child);
      return child;
    },
    async effect(name, on) {
      const method = on ? "org.kde.kwin.Effects.loadEffect" : "org.kde.kwin.Effects.unloadEffect";
      await run("gdbus", ["call", "--session", "-d", "org.kde.KWin", "-o", "/Effects", "-m", method, name], { env: env0 });
    },
  };
}
