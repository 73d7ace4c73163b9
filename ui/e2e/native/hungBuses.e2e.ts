// Start-up of the real executable when the desktop's buses hang: a session
// and a system bus that take a connection and never say a word, or a real
// session bus whose accessibility bus launcher names such a socket. GTK's
// accessibility bridge is on, as on a desktop (it opens the accessibility
// bus itself). The tarnel's window must map no later than a bus's deadline
// (2 s) after a start without any bus, measured beside that start in the
// same run.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { mkdir, mkdtemp, writeFile } from "node:fs/promises";
import { createServer, type Server } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { until } from "../helpers";
import {
  IDENTIFIER,
  desktopEnvironment,
  makeUserFolders,
  nativeExecutable,
  removeHome,
  startXvfb,
  stop,
  userFolders,
} from "../native";

const exe = nativeExecutable();
const run = promisify(execFile);

// A socket that accepts and never speaks.
function silentSocket(file: string): Promise<Server> {
  const server = createServer(() => {});
  return new Promise((resolve) => server.listen(file, () => resolve(server)));
}

// The accessibility bus's launcher on a session bus: its address is `a11y`.
const launcher = (a11y: string) => `
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
class Launcher(dbus.service.Object):
    @dbus.service.method("org.a11y.Bus", out_signature="s")
    def GetAddress(self):
        return ${JSON.stringify(a11y)}
bus = dbus.SessionBus()
Launcher(bus, "/org/a11y/bus")
bus.request_name("org.a11y.Bus")
print("ready", flush=True)
GLib.MainLoop().run()
`;

interface Start {
  mappedMs: number;
  output: string;
}

describe.skipIf(!exe)("start-up with hung buses", () => {
  let dir: string;
  const servers: Server[] = [];
  const children: ChildProcess[] = [];
  const starts: Record<string, Start> = {};

  // Starts the executable on a display of its own with `env` over the usual
  // desktop environment; resolves once one of its windows is viewable, with
  // the time from the spawn, and ends everything it started.
  async function startOnce(env: Record<string, string>): Promise<Start> {
    const home = await mkdtemp(path.join(tmpdir(), "tarnel-hung-"));
    await makeUserFolders(home);
    const folder = path.join(userFolders(home).XDG_CONFIG_HOME, IDENTIFIER);
    await mkdir(folder, { recursive: true });
    await writeFile(
      path.join(folder, "settings.json"),
      JSON.stringify({ tarnelEnabled: true, languageChosen: true, language: "en" }),
    );
    const xvfb = await startXvfb();
    let output = "";
    const started = Date.now();
    const app = spawn(exe!, [], {
      cwd: home,
      detached: true,
      stdio: ["ignore", "pipe", "pipe"],
      env: { ...desktopEnvironment(home, xvfb.display), ...env },
    });
    app.stdout!.on("data", (c: Buffer) => (output += c.toString()));
    app.stderr!.on("data", (c: Buffer) => (output += c.toString()));
    try {
      await until(
        async () => {
          const r = await run("xdotool", ["search", "--onlyvisible", "--pid", String(app.pid)], {
            env: { ...process.env, DISPLAY: xvfb.display },
          }).catch(() => ({ stdout: "" }));
          return r.stdout.trim();
        },
        (ids) => ids !== "" || app.exitCode !== null,
        60_000,
        20,
      );
      const mappedMs = Date.now() - started;
      // The facilities' line comes just before the first window.
      await until(() => output, (o) => o.includes("[desktop]"), 30_000);
      expect(app.exitCode).toBeNull();
      return { mappedMs, output };
    } finally {
      await stop(app);
      try {
        process.kill(-app.pid!, "SIGKILL");
      } catch {
        // already gone
      }
      await stop(xvfb.proc);
      await removeHome(home);
    }
  }

  beforeAll(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "tarnel-buses-"));
    servers.push(await silentSocket(`${dir}/session`), await silentSocket(`${dir}/system`), await silentSocket(`${dir}/a11y`));
  }, 120_000);
  afterAll(async () => {
    for (const c of children) await stop(c);
    for (const s of servers) s.close();
    if (dir) await removeHome(dir);
    console.log(
      "start-up to the first mapped window: " +
        Object.entries(starts)
          .map(([k, v]) => `${k} ${v.mappedMs} ms`)
          .join(", "),
    );
  });

  it("maps its window as soon without answers from the buses as without buses", async () => {
    // The ruler: no bus at all (nothing listens at the harness's address).
    starts.none = await startOnce({ DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${dir}/no-system-bus` });
    starts.hung = await startOnce({
      NO_AT_BRIDGE: "0",
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${dir}/session`,
      DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${dir}/system`,
    });
    expect(starts.hung.output).toMatch(/absent: .*session bus \(no answer from the bus within 2000 ms\)/);
    expect(starts.hung.output).toMatch(/system bus \(no answer from the bus within 2000 ms\)/);
    expect(starts.hung.mappedMs).toBeLessThan(starts.none.mappedMs + 3000);
  }, 240_000);

  it("maps its window with a session bus whose accessibility bus hangs", async () => {
    const address = `unix:path=${dir}/bus`;
    const env = { PATH: process.env.PATH ?? "/usr/bin:/bin", DBUS_SESSION_BUS_ADDRESS: address };
    const daemon = spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", `--address=${address}`], { stdio: "ignore", env });
    children.push(daemon);
    await until(
      () => run("gdbus", ["call", "--session", "-d", "org.freedesktop.DBus", "-o", "/org/freedesktop/DBus", "-m",
                          "org.freedesktop.DBus.GetId"], { env }).then(() => true, () => false),
      (ok) => ok,
      60_000,
    );
    const bridge = spawn("/usr/bin/python3", ["-c", launcher(`unix:path=${dir}/a11y`)], { stdio: ["ignore", "pipe", "ignore"], env });
    children.push(bridge);
    await new Promise<void>((resolve) => bridge.stdout!.on("data", (c: Buffer) => c.toString().includes("ready") && resolve()));
    starts.a11y = await startOnce({
      NO_AT_BRIDGE: "0",
      DBUS_SESSION_BUS_ADDRESS: address,
      DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${dir}/system`,
    });
    expect(starts.a11y.output).toMatch(/real: .*Clock app \(AT-SPI, GNOME Clocks/);
    expect(starts.a11y.output).toMatch(/absent: .*accessibility bridge \(no answer from the bus within 2000 ms\)/);
    expect(starts.a11y.mappedMs).toBeLessThan((starts.none?.mappedMs ?? 0) + 3000);
  }, 240_000);
});
