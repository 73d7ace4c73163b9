// A 64 MB method call from a peer to the connection the tray's indicator
// uses (GLib's shared session connection) on a real session bus, with a
// status notifier watcher standing in for the desktop's tray and a document
// portal offering file transfers, as desktops have, and the folder dialog
// opened once before: the tarnel drops the call, the indicator lets go of that connection and registers
// again from a new one with the same menu, and the tarnel's memory comes
// back to within 50 MB of where it was.
import { execFile, spawn, type ChildProcess } from "node:child_process";
import { readFileSync } from "node:fs";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { promisify } from "node:util";
import { afterAll, describe, expect, it } from "vitest";
import { onDisplay, until } from "../helpers";
import { nativeExecutable, rawCalls, removeHome, startNative, stop } from "../native";
import { startSessionBus } from "../sessionBus";

const exe = nativeExecutable();
const run = promisify(execFile);
const flooder = path.resolve(__dirname, "../../../src/platform/linux/testing/test_bus_flood.py");

// The desktop's tray as far as an indicator needs it.
const watcher = path.resolve(__dirname, "../../../src/platform/linux/testing/test_tray_watcher.py");

// The desktop's document portal as far as GTK asks of it: its file transfer
// interface's version. Where it answers, GTK would keep a proxy of it on the
// shared connection for good.
const portal = `
import dbus, dbus.service, dbus.mainloop.glib
from gi.repository import GLib
dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
class Portal(dbus.service.Object):
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return dbus.UInt32(1)
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return {"version": dbus.UInt32(1)}
bus = dbus.SessionBus()
Portal(bus, "/org/freedesktop/portal/documents")
bus.request_name("org.freedesktop.portal.Documents")
print("ready", flush=True)
GLib.MainLoop().run()
`;

const residentMib = (pid: number) => Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))![1]) / 1024;

describe.skipIf(!exe)("a 64 MB call to the tray's bus connection", () => {
  const children: ChildProcess[] = [];
  let dir: string | undefined;
  // The tarnel's resident memory before the first test's flood (MiB).
  let baseline: number | undefined;
  afterAll(async () => {
    for (const c of children) await stop(c);
    if (dir) await removeHome(dir);
  });

  it("is dropped, the tray registers again from a new connection, and the memory comes back", async () => {
    dir = await mkdtemp(path.join(tmpdir(), "tarnel-flood-"));
    const address = `unix:path=${dir}/bus`;
    const env = { PATH: process.env.PATH ?? "/usr/bin:/bin", DBUS_SESSION_BUS_ADDRESS: address };
    children.push(await startSessionBus(address, env));
    const tray = spawn("/usr/bin/python3", [watcher], { stdio: ["ignore", "pipe", "inherit"], env });
    children.push(tray);
    let said = "";
    tray.stdout!.on("data", (c: Buffer) => (said += c.toString()));
    await until(() => said, (s) => s.includes("ready"), 60_000);
    const documents = spawn("/usr/bin/python3", ["-c", portal], { stdio: ["ignore", "pipe", "inherit"], env });
    children.push(documents);
    let portalSaid = "";
    documents.stdout!.on("data", (c: Buffer) => (portalSaid += c.toString()));
    await until(() => portalSaid, (s) => s.includes("ready"), 60_000);
    const registrations = () => [...said.matchAll(/^registered (\S+) (\S+)$/gm)].map((m) => ({ sender: m[1], service: m[2] }));
    // The labels of the menu an indicator registered, as the tray reads them.
    const menuLabels = async (sender: string, service: string) => {
      const itemPath = service.startsWith("/") ? service : "/StatusNotifierItem";
      const menu = (await run("gdbus", ["call", "--session", "-d", sender, "-o", itemPath, "-m", "org.freedesktop.DBus.Properties.Get",
                                        "org.kde.StatusNotifierItem", "Menu"], { env })).stdout;
      const menuPath = /objectpath '([^']+)'/.exec(menu)![1];
      const layout = (await run("gdbus", ["call", "--session", "-d", sender, "-o", menuPath, "-m", "com.canonical.dbusmenu.GetLayout",
                                          "0", "int32 -1", "[]"], { env })).stdout;
      return [...layout.matchAll(/'label': <'([^']*)'>/g)].map((m) => m[1]);
    };

    let sampling: ReturnType<typeof setInterval> | undefined;
    const app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, { env: { DBUS_SESSION_BUS_ADDRESS: address } });
    try {
      await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true);
      const [first] = await until(registrations, (r) => r.length === 1, 60_000);
      const labels = await menuLabels(first.sender, first.service);
      expect(labels.length).toBeGreaterThan(2);
      // The folder dialog opened and closed once: GTK's settings backend
      // would keep the shared connection from then on.
      let answered = false;
      const picked = app
        .evaluate<{ ok: boolean; value: unknown }[]>("main", rawCalls([{ cmd: "file_pick_folder", args: {} }]))
        .finally(() => (answered = true));
      // Escape on the dialog's window once it shows, until the command answers.
      const x = (...args: string[]) => run("xdotool", args, { env: onDisplay(app), timeout: 10_000 });
      await until(async () => {
        const ids = (await x("search", "--onlyvisible", "--name", "^Select folder$").catch(() => ({ stdout: "" }))).stdout;
        for (const id of ids.split("\n").filter(Boolean)) await x("windowfocus", id, "key", "Escape").catch(() => {});
        return answered;
      }, (done) => done, 60_000, 200);
      expect((await picked)[0]).toMatchObject({ ok: true, value: null });
      const before = residentMib(app.pid);
      baseline = before;

      // 8,000,000 one-byte strings: 64 MB on the wire. The peer's closing
      // ping may go unanswered as the connection goes.
      let peak = before;
      sampling = setInterval(() => (peak = Math.max(peak, residentMib(app.pid))), 50);
      await run("/usr/bin/python3", [flooder, address, first.sender, "8000000"], { env, timeout: 300_000 }).catch(() => {});
      const [, again] = await until(registrations, (r) => r.length === 2, 120_000);
      expect(again.sender).not.toBe(first.sender);
      expect(await menuLabels(again.sender, again.service)).toEqual(labels);
      const after = await until(() => residentMib(app.pid), (mib) => mib < before + 50, 120_000, 500,
                                `the tarnel's resident memory back within 50 MiB of ${before.toFixed(0)} MiB`);
      console.log(`tarnel resident memory: ${before.toFixed(0)} MiB before, ${peak.toFixed(0)} at the peak, ${after.toFixed(0)} after`);
      expect(app.output()).not.toMatch(/held elsewhere/);
      // Still the tarnel, still answering.
      expect(await app.evaluate("main", "!!document.querySelector('[data-tarnel-content]')")).toBe(true);
    } finally {
      clearInterval(sampling);
      await app.close();
    }
  }, 600_000);

  it("does not register again with a tray that answered with 64 MB, and shows the fallback icon", async () => {
    const home = await mkdtemp(path.join(tmpdir(), "tarnel-flood-"));
    const address = `unix:path=${home}/bus`;
    const env = { PATH: process.env.PATH ?? "/usr/bin:/bin", DBUS_SESSION_BUS_ADDRESS: address };
    const bus = await startSessionBus(address, env);
    const tray = spawn("/usr/bin/python3", [watcher, "large"], { stdio: ["ignore", "pipe", "inherit"], env });
    let said = "";
    tray.stdout!.on("data", (c: Buffer) => (said += c.toString()));
    let sampling: ReturnType<typeof setInterval> | undefined;
    try {
      await until(() => said, (s) => s.includes("ready"), 60_000);
      const registrations = () => [...said.matchAll(/^registered (\S+) (\S+)$/gm)].length;
      const app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, { env: { DBUS_SESSION_BUS_ADDRESS: address } });
      try {
        let peak = 0;
        sampling = setInterval(() => (peak = Math.max(peak, residentMib(app.pid))), 50);
        const refused = /tray: the desktop's tray answered with a message too large; using a status icon/;
        // Either the fallback, or a second registration where the tray was asked again.
        await until(() => ({ fallback: refused.test(app.output()), registrations: registrations() }),
                    (s) => s.fallback || s.registrations > 1, 240_000, 100);
        expect(registrations()).toBe(1);
        // Back to where the first test's tarnel stood before its flood.
        const after = await until(() => residentMib(app.pid), (mib) => !baseline || mib < baseline + 50, 120_000, 500,
                                  `the tarnel's resident memory back within 50 MiB of ${baseline?.toFixed(0)} MiB`);
        console.log(`tarnel resident memory with a tray answering 64 MB: ${peak.toFixed(0)} MiB at the peak, ${after.toFixed(0)} after`);
        expect(await app.evaluate("main", "!!document.querySelector('[data-tarnel-content]')")).toBe(true);
      } finally {
        clearInterval(sampling);
        await app.close();
      }
    } finally {
      await stop(tray);
      await stop(bus);
      await removeHome(home);
    }
  }, 600_000);
});
