// A session bus that is not there when the tarnel starts (a login under
// load): the start-up line says it is awaited, and once it answers the
// tarnel takes it up, says so, and its tray registers with the desktop's
// tray on it, in place of the fallback icon.
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtemp } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, describe, it } from "vitest";
import { until } from "../helpers";
import { nativeExecutable, removeHome, startNative, stop } from "../native";
import { startSessionBus } from "../sessionBus";

const exe = nativeExecutable();

// The desktop's tray, as far as a registration goes.
const watcher = path.resolve(__dirname, "../../../src/platform/linux/testing/test_tray_watcher.py");

describe.skipIf(!exe)("a session bus that comes after the tarnel", () => {
  const children: ChildProcess[] = [];
  let dir: string | undefined;
  afterAll(async () => {
    for (const c of children) await stop(c);
    if (dir) await removeHome(dir);
  });

  it("is awaited at start, then taken up, and the tray registers on it", async () => {
    dir = await mkdtemp(path.join(tmpdir(), "tarnel-late-bus-"));
    const address = `unix:path=${dir}/bus`;
    const env = { PATH: process.env.PATH ?? "/usr/bin:/bin", DBUS_SESSION_BUS_ADDRESS: address };
    const app = await startNative(exe!, { tarnelEnabled: true, languageChosen: true, language: "en" }, { env: { DBUS_SESSION_BUS_ADDRESS: address } });
    try {
      await app.waitForOutput(/\[desktop\] real: .*; awaited: session bus \([^)]*; taken up when it answers\)/);
      await app.waitForOutput("tray: no session bus; using a status icon");
      children.push(await startSessionBus(address, env));
      const tray = spawn("/usr/bin/python3", [watcher], { stdio: ["ignore", "pipe", "inherit"], env });
      children.push(tray);
      let said = "";
      tray.stdout!.on("data", (c: Buffer) => (said += c.toString()));
      await app.waitForOutput("[desktop] the session bus answered late: taken up", 120_000);
      // The watcher may come after the take-up: the indicator registers once it is there.
      await until(() => said, (s) => /^registered \S+ \S+$/m.test(s), 120_000, 100, "the tray's registration");
      // The page goes on beside it (on a loaded machine it may still be loading).
      await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true, 120_000);
    } finally {
      await app.close();
    }
  }, 300_000);
});
