// Start-up of the real executable when the desktop's buses hang: a session
// and a system bus that take a connection and never say a word, or a real
// session bus whose accessibility bus launcher names such a socket, names a
// bus that authenticates and then never answers, or never answers itself.
// GTK's accessibility bridge is on, as on a desktop (it opens the
// accessibility bus itself), and so is WebKit's network process (it opens
// the system bus); WebKit asks the launcher itself too, bridge or not. The
// tarnel's window must map no later than a bus's deadline (2 s) after a
// start without any bus, measured beside that start in the same run, and its
// page must work.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { readFileSync } from "node:fs";
import { mkdtemp } from "node:fs/promises";
import { createServer, type Server } from "node:net";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { screenShot, until } from "../helpers";
import { nativeExecutable, removeHome, startNative, stop } from "../native";
import { startSessionBus } from "../sessionBus";

const exe = nativeExecutable();
const run = promisify(execFile);

// A socket that accepts and never speaks.
function silentSocket(file: string): Promise<Server> {
  const server = createServer(() => {});
  return new Promise((resolve) => server.listen(file, () => resolve(server)));
}

// A socket that authenticates its client, as a bus does, and then never
// answers (its Hello goes unanswered).
function authenticatingSocket(file: string): Promise<Server> {
  const server = createServer((socket) => {
    let text = "";
    let begun = false;
    socket.on("data", (chunk: Buffer) => {
      if (begun) return;
      text += chunk.toString("latin1").replace(/\0/g, "");
      let end: number;
      while (!begun && (end = text.indexOf("\r\n")) >= 0) {
        const line = text.slice(0, end);
        text = text.slice(end + 2);
        if (line === "AUTH") socket.write("REJECTED EXTERNAL\r\n");
        else if (line.startsWith("AUTH EXTERNAL") || line.startsWith("DATA")) socket.write(`OK ${"0123456789abcdef".repeat(2)}\r\n`);
        else if (line === "NEGOTIATE_UNIX_FD") socket.write("AGREE_UNIX_FD\r\n");
        else if (line === "BEGIN") begun = true;
        else socket.write("ERROR\r\n");
      }
    });
  });
  return new Promise((resolve) => server.listen(file, () => resolve(server)));
}

// The accessibility bus's launcher on a session bus: its address is `a11y`;
// with none, it takes the question and never answers.
const launcher = (a11y: string | null) => `
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
class Launcher(dbus.service.Object):
    @dbus.service.method("org.a11y.Bus", out_signature="s", async_callbacks=("reply", "error"))
    def GetAddress(self, reply, error):
        ${a11y === null ? "pass" : `reply(${JSON.stringify(a11y)})`}
bus = dbus.SessionBus()
Launcher(bus, "/org/a11y/bus")
bus.request_name("org.a11y.Bus")
print("ready", flush=True)
GLib.MainLoop().run()
`;

// Seconds since boot now, and when process `pid` started (the kernel's clock
// for both, in its ticks of 10 ms).
const uptime = () => Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
const startedAt = (pid: number) => Number(readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ")[19]) / 100;

const TARNEL_SHOWN = "!!document.querySelector('[data-tarnel-content]')";

describe.skipIf(!exe)("start-up with hung buses", () => {
  let dir: string;
  const servers: Server[] = [];
  const children: ChildProcess[] = [];
  const mapped: Record<string, number> = {};

  // Starts the executable with `env` over the harness's; resolves with the
  // milliseconds from its start to its first viewable window, once its page
  // shows the tarnel, and ends it.
  async function startOnce(name: string, env: Record<string, string>): Promise<string> {
    const app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, { env });
    try {
      const start = startedAt(app.pid);
      await until(
        async () =>
          (await run("xdotool", ["search", "--onlyvisible", "--pid", String(app.pid)], {
            env: { ...process.env, DISPLAY: app.display },
          }).catch(() => ({ stdout: "" }))).stdout.trim(),
        (ids) => ids !== "",
        60_000,
        20,
      );
      mapped[name] = Math.round((uptime() - start) * 1000);
      await app.waitFor("main", TARNEL_SHOWN, true);
      await app.waitForOutput("[desktop]");
      await screenShot(app, `native-buses-${name}.png`, { crop: "640x120+320+0" });
      return app.output();
    } finally {
      await app.close();
    }
  }

  // A real session bus whose accessibility launcher answers with `a11y` (none:
  // never answers); resolves with the bus's address once the launcher is on it.
  async function sessionWithLauncher(name: string, a11y: string | null): Promise<string> {
    const address = `unix:path=${dir}/${name}`;
    const env = { PATH: process.env.PATH ?? "/usr/bin:/bin", DBUS_SESSION_BUS_ADDRESS: address };
    children.push(await startSessionBus(address, env));
    const bridge = spawn("/usr/bin/python3", ["-c", launcher(a11y)], { stdio: ["ignore", "pipe", "ignore"], env });
    children.push(bridge);
    await new Promise<void>((resolve) => bridge.stdout!.on("data", (c: Buffer) => c.toString().includes("ready") && resolve()));
    return address;
  }

  beforeAll(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "tarnel-buses-"));
    for (const name of ["session", "system", "a11y"]) servers.push(await silentSocket(`${dir}/${name}`));
    servers.push(await authenticatingSocket(`${dir}/authenticating`));
  }, 120_000);
  afterAll(async () => {
    for (const c of children) await stop(c);
    for (const s of servers) s.close();
    if (dir) await removeHome(dir);
    console.log(`start-up to the first mapped window: ${JSON.stringify(mapped)} (ms)`);
  });

  it("maps its window as soon without answers from the buses as without buses", async () => {
    // The ruler: no bus at all (nothing listens at the harness's address).
    await startOnce("none", { DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${dir}/no-system-bus` });
    const output = await startOnce("hung", {
      NO_AT_BRIDGE: "0",
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${dir}/session`,
      DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${dir}/system`,
    });
    expect(output).toMatch(/awaited: .*session bus \(no answer from the bus within 2000 ms; taken up when it answers\)/);
    expect(output).toMatch(/system bus \(no answer from the bus within 2000 ms; taken up when it answers\)/);
    expect(mapped.hung).toBeLessThan(mapped.none + 3000);
  }, 240_000);

  it("maps its window with a session bus whose accessibility bus hangs", async () => {
    const address = await sessionWithLauncher("bus", `unix:path=${dir}/a11y`);
    const output = await startOnce("a11y", {
      NO_AT_BRIDGE: "0",
      DBUS_SESSION_BUS_ADDRESS: address,
      DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${dir}/system`,
    });
    expect(output).toMatch(/real: .*Clock app \(AT-SPI, GNOME Clocks/);
    expect(output).toMatch(/absent: .*accessibility bridge \(no answer from the bus within 2000 ms\)/);
    expect(mapped.a11y).toBeLessThan((mapped.none ?? 0) + 3000);
  }, 240_000);

  it("maps its window with an accessibility bus that authenticates and never answers", async () => {
    const address = await sessionWithLauncher("bus-authenticating", `unix:path=${dir}/authenticating`);
    const output = await startOnce("authenticating", {
      NO_AT_BRIDGE: "0",
      DBUS_SESSION_BUS_ADDRESS: address,
      DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${dir}/system`,
    });
    expect(output).toMatch(/absent: .*accessibility bridge \(no answer from the bus within 2000 ms\)/);
    expect(mapped.authenticating).toBeLessThan((mapped.none ?? 0) + 3000);
  }, 240_000);

  // WebKit asks the launcher for the address on the main thread, with
  // D-Bus's default limit of 30 s, whether GTK's bridge is on or off.
  it("maps its window when the accessibility launcher never answers, bridge on or off", async () => {
    const address = await sessionWithLauncher("bus-silent", null);
    const env = { DBUS_SESSION_BUS_ADDRESS: address, DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${dir}/system` };
    const on = await startOnce("silentLauncher", { ...env, NO_AT_BRIDGE: "0" });
    expect(on).toMatch(/absent: .*accessibility bridge \(/);
    await startOnce("silentLauncherBridgeOff", { ...env, NO_AT_BRIDGE: "1" });
    expect(mapped.silentLauncher).toBeLessThan((mapped.none ?? 0) + 3000);
    expect(mapped.silentLauncherBridgeOff).toBeLessThan((mapped.none ?? 0) + 3000);
  }, 240_000);
});
