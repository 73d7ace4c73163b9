// Measures what album art from a real MPRIS player costs the executable and
// its web process: their resident memory before the player starts, at the
// highest while the art is shown and after `seconds` of it. The player
// (src/platform/linux/testing/test_mpris_player.py on a private session
// bus) names a file made by bench/hostile_art.py: a still cover (the ruler), an
// animated PNG of a 3000 x 3000 frame and 4,999 small ones, and a GIF of
// thousands of 1500 x 1500 frames. A measurement, not a test: it prints.
// With TARNEL_RULER_DIR (another build, e.g. main's) each art is shown by
// that build too, in turn.
//   TARNEL_BUILD_DIR=../build/dev [TARNEL_RULER_DIR=...] node_modules/.bin/jiti e2e/artMemory.ts [seconds]
import { execFileSync, spawn } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { nativeExecutable, startNative } from "./native";
import { loadAverage, residentBytes, webProcessIds } from "./processCost";
import { startSessionBus } from "./sessionBus";

const seconds = Number(process.argv[2] ?? 20);
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));
const root = path.resolve(__dirname, "../..");
const mb = (bytes: number) => (bytes / (1 << 20)).toFixed(0);

async function show(exe: string, build: string, art: string) {
  const dir = await mkdtemp(path.join(tmpdir(), "tarnel-art-memory-"));
  const address = `unix:path=${dir}/bus`;
  const busEnv = { PATH: process.env.PATH ?? "/usr/bin:/bin", HOME: dir, DBUS_SESSION_BUS_ADDRESS: address };
  const bus = await startSessionBus(address, busEnv);
  const app = await startNative(exe, { tarnelEnabled: true, languageChosen: true, language: "en" }, {
    env: { DBUS_SESSION_BUS_ADDRESS: address },
  });
  let player: ReturnType<typeof spawn> | undefined;
  try {
    await app.waitFor("main", "!!document.querySelector('[data-tarnel-content]')", true, 60_000);
    await sleep(10_000);  // past the views' rehearsal at idle
    const web = () => webProcessIds(app.home).reduce((sum, pid) => sum + residentBytes(pid), 0);
    const before = { native: residentBytes(app.pid), web: web() };
    const spec = {
      name: "art",
      status: "Playing",
      metadata: [["xesam:title", "s", path.basename(art)], ["mpris:artUrl", "s", `file://${art}`]],
    };
    player = spawn("/usr/bin/python3", [path.join(root, "src/platform/linux/testing/test_mpris_player.py"), address, JSON.stringify(spec)],
                   { stdio: "ignore", env: busEnv });
    const img = "document.querySelector('[data-compact-player] img')";
    try {
      await app.waitFor("main", `!!${img}?.complete && ${img}.src.startsWith('data:')`, true, 60_000);
    } catch (err) {
      console.error(app.output().slice(-3000));
      console.error(await app.evaluate("main", "document.querySelector('[data-compact-player]')?.outerHTML.slice(0, 600) ?? 'no compact player'"));
      throw err;
    }
    // A page taken by an animation may answer nothing more.
    const shown = await app
      .evaluate<string>("main", `${img}.naturalWidth + ' x ' + ${img}.naturalHeight + ', ' + ${img}.src.slice(0, 15)`)
      .catch(() => "the page no longer answers");
    const peak = { ...before };
    for (let s = 0; s < seconds; s++) {
      await sleep(1000);
      peak.native = Math.max(peak.native, residentBytes(app.pid));
      peak.web = Math.max(peak.web, web());
    }
    const after = { native: residentBytes(app.pid), web: web() };
    console.log(
      `${build} ${path.basename(art)} (${shown}): web process ${mb(before.web)} -> peak ${mb(peak.web)} -> ${mb(after.web)} MB; ` +
        `native ${mb(before.native)} -> peak ${mb(peak.native)} -> ${mb(after.native)} MB (load ${loadAverage()})`,
    );
  } finally {
    player?.kill("SIGKILL");
    await app.close();
    bus.kill("SIGKILL");
    await rm(dir, { recursive: true, force: true });
  }
}

async function main() {
  const exe = nativeExecutable();
  if (!exe) throw new Error("set TARNEL_BUILD_DIR to a build with the executable");
  const ruler = process.env.TARNEL_RULER_DIR ? nativeExecutable({ TARNEL_BUILD_DIR: process.env.TARNEL_RULER_DIR }) : null;
  const fixtures = await mkdtemp(path.join(tmpdir(), "tarnel-hostile-art-"));
  console.log(execFileSync("python3", [path.join(root, "bench/hostile_art.py"), fixtures], { encoding: "utf8" }).trim());
  try {
    for (const art of ["cover.png", "apng.png", "anim.gif"]) {
      if (ruler) await show(ruler, `ruler ${process.env.TARNEL_RULER_DIR}`, path.join(fixtures, art));
      await show(exe, "this build", path.join(fixtures, art));
    }
  } finally {
    await rm(fixtures, { recursive: true, force: true });
  }
}

main().then(
  () => process.exit(0),
  (err) => {
    console.error(err);
    process.exit(1);
  },
);
