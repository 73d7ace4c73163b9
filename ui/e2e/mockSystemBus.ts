// A private D-Bus daemon standing in for the system bus, with
// python3-dbusmock's templates (Debian's /usr/bin/python3) owning the
// desktop's services on it; the test changes their state through the mock's
// own interface with gdbus. Everything it starts ends with close().
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";

const run = promisify(execFile);

export interface MockSystemBus {
  address: string;
  /** A method call on the bus (gdbus syntax for the arguments). */
  call(dest: string, objectPath: string, method: string, ...args: string[]): Promise<string>;
  close(): Promise<void>;
}

async function until(done: () => Promise<boolean> | boolean, what: string, ms = 60_000): Promise<void> {
  const deadline = Date.now() + ms;
  while (!(await done())) {
    if (Date.now() > deadline) throw new Error(`${what} did not happen`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

async function end(child: ChildProcess): Promise<void> {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await exited;
}

/** Starts the bus and one dbusmock process per template ([template, bus name]). */
export async function startMockSystemBus(templates: [string, string][]): Promise<MockSystemBus> {
  const dir = await mkdtemp(path.join(tmpdir(), "tarnel-sysbus-"));
  const socket = path.join(dir, "bus");
  const address = `unix:path=${socket}`;
  const children: ChildProcess[] = [];
  const env = { PATH: process.env.PATH ?? "/usr/bin:/bin", DBUS_SYSTEM_BUS_ADDRESS: address };
  const close = async () => {
    for (const c of children.reverse()) await end(c);
    await rm(dir, { recursive: true, force: true });
  };
  const call = async (dest: string, objectPath: string, method: string, ...args: string[]) => {
    const { stdout } = await run(
      "gdbus",
      ["call", "--system", "--dest", dest, "--object-path", objectPath, "--method", method, ...args],
      { env },
    );
    return stdout.trim();
  };
  try {
    children.push(spawn("dbus-daemon", ["--session", "--nofork", "--nopidfile", `--address=${address}`], { stdio: "ignore" }));
    await until(() => existsSync(socket), "the private bus");
    for (const [template, name] of templates) {
      children.push(
        spawn("/usr/bin/python3", ["-m", "dbusmock", "--system", "--template", template], { stdio: "ignore", env }),
      );
      await until(async () => {
        try {
          const names = await call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames");
          return names.includes(`'${name}'`);
        } catch {
          return false;
        }
      }, `${template} owning ${name}`);
    }
  } catch (err) {
    await close();
    throw err;
  }
  return { address, call, close };
}

const UPOWER = "org.freedesktop.UPower";
const MOCK = "org.freedesktop.DBus.Mock";

/** UPower alone, with a battery at 57 % and discharging: above the low notices' thresholds. */
export async function startBatteryBus(): Promise<MockSystemBus> {
  const bus = await startMockSystemBus([["upower", UPOWER]]);
  try {
    await bus.call(UPOWER, "/org/freedesktop/UPower/devices/DisplayDevice", `${MOCK}.UpdateProperties`,
      `${UPOWER}.Device`, "{'Type': <uint32 2>, 'IsPresent': <true>, 'State': <uint32 2>, 'Percentage': <57.0>}");
    await plugCharger(bus, false);
  } catch (err) {
    await bus.close();
    throw err;
  }
  return bus;
}

/** The charger in or out: UPower's OnBattery and its display device's state. */
export async function plugCharger(bus: MockSystemBus, plugged: boolean): Promise<void> {
  await bus.call(UPOWER, "/org/freedesktop/UPower/devices/DisplayDevice", `${MOCK}.UpdateProperties`,
    `${UPOWER}.Device`, `{'State': <uint32 ${plugged ? 1 : 2}>}`);
  await bus.call(UPOWER, "/org/freedesktop/UPower", `${MOCK}.UpdateProperties`, UPOWER, `{'OnBattery': <${!plugged}>}`);
}
