// The real executable started with no session bus at all (no address, no
// socket in the runtime folder) and the accessibility bridge on, as on a
// desktop whose session has none. GTK, WebKit and libdbus would start a bus
// of their own for the display (dbus-launch, a dbus-daemon, the
// accessibility bus launcher with a dbus-daemon of its own, the registry),
// which outlive the tarnel: none of them may start, and once the tarnel has
// quit nothing it caused is left. The executable runs under a reaper
// (reaper.py) that every orphan of its tree is handed to, whatever session it
// made itself, so what is left is counted by process tree, not by name.
// Whether dbus-launch is installed or not, the count must be nought.
//
// Its web process still starts with the engine's allocator tuning.
import { readFileSync, readdirSync } from "node:fs";
import { mkdtemp, readFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { until } from "../helpers";
import { nativeExecutable, removeHome, startNative } from "../native";

const exe = nativeExecutable();
const reaper = path.join(path.dirname(fileURLToPath(import.meta.url)), "reaper.py");

const TARNEL_SHOWN = "!!document.querySelector('[data-tarnel-content]')";

// Every process under `root` now: its pid and name.
function processesUnder(root: number): { pid: number; name: string }[] {
  const children = new Map<number, number[]>();
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    let stat: string;
    try {
      stat = readFileSync(`/proc/${entry}/stat`, "utf8");
    } catch {
      continue;
    }
    const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
    children.set(ppid, [...(children.get(ppid) ?? []), Number(entry)]);
  }
  const found: { pid: number; name: string }[] = [];
  const todo = [root];
  while (todo.length) {
    for (const pid of children.get(todo.pop()!) ?? []) {
      let name = "";
      try {
        name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      } catch {
        continue;
      }
      found.push({ pid, name });
      todo.push(pid);
    }
  }
  return found;
}

describe.skipIf(!exe)("start-up without a session bus", () => {
  let dir: string;

  beforeAll(async () => {
    dir = await mkdtemp(path.join(tmpdir(), "tarnel-no-bus-"));
  });
  afterAll(async () => {
    if (dir) await removeHome(dir);
  });

  it("starts no bus, leaves nothing running, and tunes only its web processes", async () => {
    const report = path.join(dir, "left.json");
    const app = await startNative(reaper, { tarnelEnabled: true, languageChosen: true, language: "en" }, {
      env: { TARNEL_REAPED: exe!, TARNEL_REAPER_REPORT: report, TARNEL_REAPER_WAIT_S: "30" },
      unset: ["DBUS_SESSION_BUS_ADDRESS", "NO_AT_BRIDGE"],
    });
    let quit = false;
    try {
      await app.waitFor("main", TARNEL_SHOWN, true);
      await app.waitForOutput("[desktop]");
      const web = await until(
        () => processesUnder(app.pid).filter((p) => p.name.startsWith("WebKitWebProces")),
        (found) => found.length > 0,
      );
      // The environment the web process started with; the C library writes
      // a NUL over each ":" of GLIBC_TUNABLES as it reads the tunables.
      const environ = (await readFile(`/proc/${web[0].pid}/environ`)).toString();
      expect.soft(environ).toMatch(
        /\0GLIBC_TUNABLES=glibc\.malloc\.trim_threshold=131072[:\0]glibc\.malloc\.mmap_threshold=131072[:\0]glibc\.malloc\.arena_max=2\0/,
      );
      expect.soft(environ.split("\0")).toContain("DBUS_SESSION_BUS_ADDRESS=disabled:");

      // A quit: the reaper passes the signal on and reports once nothing is left.
      process.kill(app.pid, "SIGTERM");
      quit = true;
      expect(await app.exited()).toBe(0);
      const left = JSON.parse(await readFile(report, "utf8")) as { pid: number; name: string; cmdline: string }[];
      expect(left, `left running: ${JSON.stringify(left)}`).toEqual([]);
    } finally {
      // A test that ended before the quit: whatever the tree started goes
      // with it, as the reaper (which the harness does not wait for) still
      // holds it.
      if (!quit) {
        for (const p of processesUnder(app.pid)) {
          try {
            process.kill(p.pid, "SIGKILL");
          } catch {
            // already gone
          }
        }
      }
      await app.close();
    }
  }, 240_000);
});
