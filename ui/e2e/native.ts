// Runs the real executable under a private Xvfb and drives its pages through
// the shell's automation socket (JSON lines, one request and one answer each).
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync, rmSync } from "node:fs";
import { chmod, mkdir, mkdtemp, rm, writeFile } from "node:fs/promises";
import { connect, type Socket } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";

export const IDENTIFIER = "dev.solvotarnel.tarnel";

/** Whether this run is CI's, where nothing that should run may be skipped. */
function underCi(env: NodeJS.ProcessEnv): boolean {
  const ci = env.CI?.trim().toLowerCase();
  return ci !== undefined && ci !== "" && ci !== "false" && ci !== "0";
}

/**
 * The executable of the native build named by TARNEL_BUILD_DIR. A named build
 * without its executable is an error, so a broken build fails the suite
 * instead of skipping it. With no build named, a developer's run gets null
 * and the suites that need it skip; under CI that is a failure too.
 */
export function nativeExecutable(env: NodeJS.ProcessEnv = process.env): string | null {
  const dir = env.TARNEL_BUILD_DIR;
  if (!dir) {
    if (underCi(env)) throw new Error("TARNEL_BUILD_DIR is not set: the end-to-end suites need the native build");
    return null;
  }
  const exe = path.join(dir, "tarnel");
  if (!existsSync(exe)) throw new Error(`TARNEL_BUILD_DIR names ${dir}, which holds no tarnel executable`);
  return exe;
}

export interface WindowInfo {
  label: string;
  x: number;
  y: number;
  width: number;
  height: number;
  visible: boolean;
  above: boolean;
  skipTaskbar: boolean;
  ignoreCursor: boolean;
  /** The rectangles that take the pointer ([x, y, width, height], window px); null: the whole window. */
  inputRegion: [number, number, number, number][] | null;
  /** The window's X11 window id (0 where it has none). */
  xid: number;
}

/** The box around a window's input shape (the whole window without one), on the screen: [x, y, width, height]. */
export function inputBoxOf(w: WindowInfo): number[] {
  const r = w.inputRegion ?? [[0, 0, w.width, w.height]];
  const left = Math.max(0, Math.min(...r.map(([x]) => x)));
  const top = Math.max(0, Math.min(...r.map(([, y]) => y)));
  const right = Math.min(w.width, Math.max(...r.map(([x, , width]) => x + width)));
  const bottom = Math.min(w.height, Math.max(...r.map(([, y, , height]) => y + height)));
  return [w.x + left, w.y + top, right - left, bottom - top];
}

/** What the simulated machine tells a test (TARNEL_SIM_SCENARIO runs only). */
export interface WorldFacts {
  /** The Bluetooth devices whose connection changes the executable watches. */
  bluetoothWatched: string[];
}

export interface NativeApp {
  home: string;
  /** The executable's process id. */
  pid: number;
  /** The private X display, e.g. for screenshots of the root window. */
  display: string;
  /** Evaluates an expression in a window's page; promises are awaited. */
  evaluate<T = unknown>(label: string, js: string): Promise<T>;
  windows(): Promise<WindowInfo[]>;
  /** Chooses a tray-menu entry by its id, as a click on it would. */
  chooseMenu(menuId: string): Promise<void>;
  /** Asks the window manager's way to close a window. */
  closeWindow(label: string): Promise<void>;
  /**
   * Changes the simulated machine now, in a scenario timeline entry's shape
   * without its time ({ devices: { power: {...} } }), and reads its facts
   * after the change (none: only reads). A test makes each change once it has
   * seen the state before it, so a slow machine is never behind.
   */
  world(change?: Record<string, unknown>): Promise<WorldFacts>;
  /** Resolves with the exit code once the executable has ended by itself (null: a signal). */
  exited(): Promise<number | null>;
  /** Polls an expression until it yields `want` (compared as JSON). */
  waitFor(label: string, js: string, want: unknown, timeoutMs?: number): Promise<void>;
  // The window as the shell reports it, once `ok` holds of it (its state
  // follows the display's notices, a moment after the request).
  waitForWindow(label: string, ok: (w: WindowInfo) => boolean, timeoutMs?: number): Promise<WindowInfo>;
  output(): string;
  /** Waits until what the executable printed matches (its threads log a moment after what the test saw). */
  waitForOutput(pattern: RegExp | string, timeoutMs?: number): Promise<void>;
  close(): Promise<void>;
}

const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** How long a wait for a condition goes on unless told (a loaded two-core machine is slow to start and draw). */
export const WAIT_MS = 30_000;

// Removes a home the executable used. Its web processes end a moment after
// it and may still write their storage there, so a removal that meets a new
// file (ENOTEMPTY) tries again.
export const removeHome = (home: string) => rm(home, { recursive: true, force: true, maxRetries: 5, retryDelay: 100 });

// The services the page calls itself point at a closed loopback port unless a
// test names its stub, so opening the quick menu never reaches the internet.
const OFFLINE_SERVICE_ENV = Object.fromEntries(
  ["IP_GEOLOCATION", "PLACE_GEOCODER", "REVERSE_GEOCODER", "PLACE_SEARCH", "PRAYER_CALENDAR", "WEATHER"].map((h) => [
    `TARNEL_${h}_HOST`,
    "http://127.0.0.1:9",
  ]),
);

export function startXvfb(screen = "1280x720"): Promise<{ proc: ChildProcess; display: string }> {
  const proc = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", `${screen}x24`, "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let said = "";
  proc.stderr?.on("data", (c: Buffer) => (said = (said + c.toString()).slice(-2000)));
  return new Promise((resolve, reject) => {
    let text = "";
    const fail = (why: string) => {
      proc.kill("SIGKILL");
      reject(new Error(`Xvfb: ${why}; it said:\n${said}`));
    };
    // Xvfb names its display once its keymap is compiled (xkbcomp, a program
    // of its own), which took over 10 s beside a full load on every core.
    const timer = setTimeout(() => fail(`waited ${WAIT_MS} ms for it to name its display`), WAIT_MS);
    const fd3 = proc.stdio[3] as NodeJS.ReadableStream;
    fd3.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      const m = /^(\d+)\n/.exec(text);
      if (m) {
        clearTimeout(timer);
        resolve({ proc, display: `:${m[1]}` });
      }
    });
    proc.once("exit", (code) => {
      clearTimeout(timer);
      fail(`exited with ${code}`);
    });
  });
}

// Every process tree a start made and has not ended yet: whatever way a test
// file ends (a failed hook that never reached its close, a thrown start-up, a
// worker that exits), `closeAllNative` and the exit hook below end them, so
// no Xvfb, executable or web process outlives its file.
const live = new Set<{ close(): Promise<void>; kill(): void }>();

/** Ends every executable, web process, X server and home this file's starts left open. */
export async function closeAllNative(): Promise<void> {
  await Promise.allSettled([...live].map((l) => l.close()));
}

process.once("exit", () => {
  for (const l of live) l.kill();
});

/** Whether any process of the group `pgid` is still there. */
function groupAlive(pgid: number): boolean {
  try {
    process.kill(-pgid, 0);
    return true;
  } catch {
    return false;
  }
}

// Ends the executable's process group: the web and network processes it
// started end a moment after it by themselves (and may still write their
// storage), so they get `graceMs` before they are killed.
async function endGroup(pgid: number, graceMs = 3000): Promise<void> {
  const deadline = Date.now() + graceMs;
  while (groupAlive(pgid) && Date.now() < deadline) await sleep(50);
  try {
    process.kill(-pgid, "SIGKILL");
  } catch {
    // already gone
  }
}

export function stop(proc: ChildProcess, graceMs = 3000): Promise<void> {
  if (proc.exitCode !== null || proc.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => proc.kill("SIGKILL"), graceMs);
    proc.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    proc.kill("SIGTERM");
  });
}

async function connectWhenReady(socketPath: string, app: ChildProcess, timeoutMs: number): Promise<Socket> {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (app.exitCode !== null) throw new Error(`the executable exited with ${app.exitCode}`);
    if (existsSync(socketPath)) {
      try {
        return await new Promise<Socket>((resolve, reject) => {
          const s = connect(socketPath, () => resolve(s));
          s.once("error", reject);
        });
      } catch {
        // Not listening yet.
      }
    }
    if (Date.now() > deadline) throw new Error(`waited ${timeoutMs} ms for the automation socket ${socketPath} to open`);
    await sleep(100);
  }
}

// openbox on the display, with a home of its own; resolves once it announced
// itself on the root window (_NET_SUPPORTING_WM_CHECK).
async function startWindowManager(display: string, home: string): Promise<ChildProcess> {
  const env = { PATH: process.env.PATH ?? "/usr/bin:/bin", DISPLAY: display, HOME: home, XDG_CONFIG_HOME: path.join(home, "wm") };
  const proc = spawn("openbox", ["--sm-disable"], { stdio: "ignore", env });
  const deadline = Date.now() + 20_000;
  for (;;) {
    const out = await new Promise<string>((resolve) =>
      execFile("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { env }, (_e, stdout) => resolve(String(stdout ?? ""))),
    );
    if (/window id/.test(out)) return proc;
    if (proc.exitCode !== null || Date.now() > deadline) {
      await stop(proc);
      throw new Error(`openbox did not start: ${out}`);
    }
    await sleep(50);
  }
}

export interface NativeOptions {
  /** Run a compositing manager (xcompmgr), so transparent windows show real alpha. */
  compositor?: boolean;
  /** Run a window manager (openbox, EWMH) first: the active window, struts and the work area are real. */
  windowManager?: boolean;
  /** Further environment variables of the executable (e.g. TARNEL_SIM_SCENARIO). */
  env?: Record<string, string>;
  /** Variables of the harness's environment the executable starts without (e.g. its session bus address). */
  unset?: string[];
  /** A folder of an earlier run to start in again (kept on close), as a restart would. */
  home?: string;
  /** The X screen's size, "WIDTHxHEIGHT" (1280x720 unless told). */
  screen?: string;
  /** Let WebKit composite as it does on a user's desktop (tests turn compositing off). */
  compositing?: boolean;
  /**
   * A display server the test started (a Wayland compositor, see wayland.ts):
   * its clients' environment replaces the private Xvfb, and the executable
   * chooses its own backend (no GDK_BACKEND).
   */
  session?: { env: Record<string, string> };
}

/** The per-user folders of a run whose home is `home`, as the executable's environment names them. */
export function userFolders(home: string) {
  return {
    XDG_CONFIG_HOME: path.join(home, "config"),
    XDG_DATA_HOME: path.join(home, "data"),
    XDG_CACHE_HOME: path.join(home, "cache"),
    XDG_RUNTIME_DIR: path.join(home, "runtime"),
  };
}

/** Makes the per-user folders of `home` (the runtime folder private, as a session's is). */
export async function makeUserFolders(home: string) {
  const dirs = userFolders(home);
  for (const dir of Object.values(dirs)) await mkdir(dir, { recursive: true });
  await chmod(dirs.XDG_RUNTIME_DIR, 0o700);
}

/**
 * The environment an executable of ours (the tarnel, the ruler window) starts
 * in: the private display, the home and its per-user folders, and nothing of
 * the runner's own session.
 */
export function desktopEnvironment(home: string, display: string): Record<string, string> {
  return {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    HOME: home,
    DISPLAY: display,
    GDK_BACKEND: "x11",
    WEBKIT_DISABLE_COMPOSITING_MODE: "1",
    NO_AT_BRIDGE: "1",
    // No session bus unless a test brings one: with dbus-x11 installed, a
    // process without an address would start a bus (and an accessibility
    // bus) of its own that outlives the test.
    DBUS_SESSION_BUS_ADDRESS: `unix:path=${path.join(home, "no-session-bus")}`,
    ...userFolders(home),
  };
}

function withoutCompositingSwitch(env: Record<string, string>, compositing = false): Record<string, string> {
  if (!compositing) return env;
  const { WEBKIT_DISABLE_COMPOSITING_MODE: _off, ...rest } = env;
  return rest;
}

/**
 * Starts the executable with fresh per-user folders; `settings` (when given)
 * is written as its settings.json first.
 */
export async function startNative(
  exe: string,
  settings?: Record<string, unknown>,
  options: NativeOptions = {},
): Promise<NativeApp> {
  const home = options.home ?? (await mkdtemp(path.join(tmpdir(), "tarnel-native-")));
  const keepHome = options.home !== undefined;
  const dirs = userFolders(home);
  await makeUserFolders(home);
  if (settings) {
    const folder = path.join(dirs.XDG_CONFIG_HOME, IDENTIFIER);
    await mkdir(folder, { recursive: true });
    await writeFile(path.join(folder, "settings.json"), JSON.stringify(settings, null, 2));
  }

  const xvfb = options.session ? null : await startXvfb(options.screen);
  const display = xvfb?.display ?? options.session?.env.DISPLAY ?? "";
  const compositor = options.compositor && xvfb
    ? spawn("xcompmgr", [], { stdio: "ignore", env: { PATH: process.env.PATH ?? "/usr/bin:/bin", DISPLAY: xvfb.display } })
    : null;
  const windowManager = options.windowManager && xvfb
    ? await startWindowManager(xvfb.display, home).catch(async (err) => {
        if (compositor) await stop(compositor);
        await stop(xvfb.proc);
        if (!keepHome) await removeHome(home);
        throw err;
      })
    : null;
  const socketPath = path.join(home, "automation.sock");
  let log = "";
  const base = withoutCompositingSwitch(desktopEnvironment(home, display), options.compositing);
  if (options.session) {
    delete base.GDK_BACKEND;
    if (!options.session.env.DISPLAY) delete base.DISPLAY;
  }
  const env: Record<string, string> = {
    ...base,
    ...options.session?.env,
    TARNEL_AUTOMATION_SOCKET: socketPath,
    ...OFFLINE_SERVICE_ENV,
    ...options.env,
  };
  for (const name of options.unset ?? []) delete env[name];
  const app = spawn(exe, [], {
    cwd: home,
    // its own process group, so its web processes can be ended with it
    detached: true,
    stdio: ["ignore", "pipe", "pipe"],
    env,
  });
  const exit = new Promise<number | null>((resolve) => app.once("exit", (code) => resolve(code)));
  app.stdout?.on("data", (c: Buffer) => (log += c.toString()));
  app.stderr?.on("data", (c: Buffer) => (log += c.toString()));

  // Ends what this start made: the processes, and the home unless it was given.
  let ended: Promise<void> | undefined;
  const tree = {
    close: () =>
      (ended ??= (async () => {
        await stop(app);
        if (app.pid) await endGroup(app.pid);
        if (compositor) await stop(compositor);
        if (windowManager) await stop(windowManager);
        if (xvfb) await stop(xvfb.proc);
        if (!keepHome) await removeHome(home);
        live.delete(tree);
      })()),
    kill() {
      for (const p of [app, compositor, windowManager, xvfb?.proc]) p?.kill("SIGKILL");
      if (app.pid) {
        try {
          process.kill(-app.pid, "SIGKILL");
        } catch {
          // already gone
        }
      }
    },
  };
  live.add(tree);
  const shutDown = tree.close;

  let socket: Socket;
  try {
    socket = await connectWhenReady(socketPath, app, 60_000);
  } catch (err) {
    await shutDown();
    throw new Error(`${(err as Error).message}\n${log}`);
  }

  let nextId = 1;
  let buffered = "";
  const waiting = new Map<number, (answer: { ok: boolean; value?: unknown; error?: string }) => void>();
  socket.on("data", (chunk: Buffer) => {
    buffered += chunk.toString();
    let nl: number;
    while ((nl = buffered.indexOf("\n")) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      if (!line.trim()) continue;
      const answer = JSON.parse(line) as { id: number; ok: boolean; value?: unknown; error?: string };
      waiting.get(answer.id)?.(answer);
      waiting.delete(answer.id);
    }
  });

  function request(body: Record<string, unknown>): Promise<unknown> {
    const id = nextId++;
    return new Promise((resolve, reject) => {
      const timer = setTimeout(() => {
        waiting.delete(id);
        reject(new Error(`no automation answer within ${WAIT_MS} ms to ${JSON.stringify(body).slice(0, 300)}`));
      }, WAIT_MS);
      waiting.set(id, (answer) => {
        clearTimeout(timer);
        if (answer.ok) resolve(answer.value);
        else reject(new Error(answer.error ?? "automation request failed"));
      });
      socket.write(JSON.stringify({ id, ...body }) + "\n");
    });
  }

  const native: NativeApp = {
    home,
    pid: app.pid ?? 0,
    display,
    evaluate: <T>(label: string, js: string) => request({ label, js }) as Promise<T>,
    windows: () => request({ op: "windows" }) as Promise<WindowInfo[]>,
    chooseMenu: async (menuId: string) => {
      await request({ op: "menu", menuId });
    },
    closeWindow: async (label: string) => {
      await request({ op: "close", label });
    },
    world: (change?: Record<string, unknown>) => request(change ? { op: "world", change } : { op: "world" }) as Promise<WorldFacts>,
    exited: () => exit,
    async waitFor(label, js, want, timeoutMs = WAIT_MS) {
      const deadline = Date.now() + timeoutMs;
      let last: unknown;
      for (;;) {
        try {
          last = await native.evaluate(label, js);
          if (JSON.stringify(last) === JSON.stringify(want)) return;
        } catch (err) {
          last = err;
        }
        if (Date.now() > deadline) {
          const seen = last instanceof Error ? `failed: ${last.message}` : `read ${JSON.stringify(last)}`;
          throw new Error(`waited ${timeoutMs} ms for ${label}: ${js} to read ${JSON.stringify(want)}; it last ${seen}`);
        }
        await sleep(100);
      }
    },
    async waitForWindow(label, ok, timeoutMs = WAIT_MS) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const w = (await native.windows()).find((x) => x.label === label);
        if (w && ok(w)) return w;
        if (Date.now() > deadline) {
          const wanted = ok.toString().replace(/\s+/g, " ");
          throw new Error(`waited ${timeoutMs} ms for window ${label} to hold ${wanted}; it last read ${JSON.stringify(w ?? "no such window")}`);
        }
        await sleep(50);
      }
    },
    output: () => log,
    async waitForOutput(pattern, timeoutMs = WAIT_MS) {
      const deadline = Date.now() + timeoutMs;
      const seen = () => (typeof pattern === "string" ? log.includes(pattern) : pattern.test(log));
      while (!seen()) {
        if (Date.now() > deadline) throw new Error(`waited ${timeoutMs} ms for ${pattern} in the executable's output, which reads:\n${log}`);
        await sleep(50);
      }
    },
    async close() {
      socket.destroy();
      await shutDown();
    },
  };
  return native;
}

/**
 * Calls commands through the raw bridge protocol and collects what comes back.
 * A call given as `raw` text is posted as it is, its id written as __ID__.
 */
export function rawCalls(calls: ({ cmd: string; args?: unknown } | { raw: string })[], events: string[] = []): string {
  return `new Promise((resolve) => {
    const bridge = window.__TARNEL_BRIDGE__;
    const original = bridge.receive;
    const calls = ${JSON.stringify(calls)};
    const events = ${JSON.stringify(events)};
    const base = 1900000000;
    const seen = [];
    let replies = 0;
    bridge.receive = (m) => {
      const msg = typeof m === "string" ? JSON.parse(m) : m;
      const ours = (msg.kind === "reply" && msg.id >= base) || (msg.kind === "event" && events.includes(msg.event));
      if (!ours) return original(m);
      seen.push(msg.kind === "reply" ? { reply: msg.id - base, ok: msg.ok, value: msg.value } : { event: msg.event, payload: msg.payload });
      if (msg.kind === "reply" && ++replies === calls.length) {
        bridge.receive = original;
        resolve(seen);
      }
    };
    calls.forEach((c, i) => window.webkit.messageHandlers.tarnel.postMessage(
      c.raw !== undefined ? c.raw.replace("__ID__", String(base + i))
                          : JSON.stringify({ id: base + i, cmd: c.cmd, args: c.args ?? {} })));
  })`;
}

/** Starts the executable on a simulated Windows described by `scenario` (TARNEL_SIM_SCENARIO). */
export async function startWithScenario(
  exe: string,
  settings: Record<string, unknown>,
  scenario: Record<string, unknown>,
  options: NativeOptions = {},
): Promise<NativeApp> {
  const dir = await mkdtemp(path.join(tmpdir(), "tarnel-scenario-"));
  const folder = { close: async () => void (await rm(dir, { recursive: true, force: true }), live.delete(folder)), kill: () => rmSync(dir, { recursive: true, force: true }) };
  live.add(folder);
  const file = path.join(dir, "scenario.json");
  await writeFile(file, JSON.stringify(scenario));
  let app: NativeApp;
  try {
    app = await startNative(exe, settings, { ...options, env: { ...options.env, TARNEL_SIM_SCENARIO: file } });
  } catch (err) {
    await folder.close();
    throw err;
  }
  const close = app.close;
  app.close = async () => {
    await close();
    await folder.close();
  };
  return app;
}

/** Page code that records every payload of `event` the page is sent, in order, in `window[into]`. */
export function recordEvent(event: string, into: string): string {
  return `(() => {
    const bridge = window.__TARNEL_BRIDGE__;
    const receive = bridge.receive;
    window[${JSON.stringify(into)}] = [];
    bridge.receive = (m) => {
      const msg = typeof m === "string" ? JSON.parse(m) : m;
      if (msg && msg.kind === "event" && msg.event === ${JSON.stringify(event)}) window[${JSON.stringify(into)}].push(msg.payload);
      return receive(m);
    };
    return true;
  })()`;
}
