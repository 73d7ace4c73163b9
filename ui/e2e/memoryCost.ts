// The memory the tarnel takes beside the ruler window (bench/ruler_window: a
// bare WebKitGTK window of our own, one web view a window), with one window
// (the tarnel alone) and two (a first run: the tarnel and the welcome in the
// settings window). Each run starts fresh on a private Xvfb, waits for the
// pages' first frames, lets them settle, then reads /proc/<pid>/smaps_rollup
// of the process and every descendant: proportional (PSS) and resident (RSS)
// memory, PSS split into anonymous and file-backed. The runs take turns,
// ruler then build (then the build named by TARNEL_BEFORE_DIR), round after
// round, so that the load of a shared machine falls on all alike; printed are
// each run, the medians, the ratio of the medians and the spread of the
// per-round ratios. Also the time from the executable's start to the main
// window's first frame, and from its page's start, beside the ruler's (from
// its start to its page's first frame). A measurement, not a test.
//   cd ui && TARNEL_BUILD_DIR=$PWD/../build/release [TARNEL_BEFORE_DIR=<build>] npx jiti e2e/memoryCost.ts [rounds] [settle seconds]
import { spawn } from "node:child_process";
import { mkdtemp, readFile } from "node:fs/promises";
import { readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { desktopEnvironment, makeUserFolders, nativeExecutable, removeHome, startNative, startXvfb, stop } from "./native";
import { children, loadAverage } from "./processCost";

const rounds = Number(process.argv[2] ?? 3);
const settleMs = Number(process.argv[3] ?? 8) * 1000;
const sleep = (ms: number) => new Promise((r) => setTimeout(r, ms));

interface ProcessMemory {
  pid: number;
  name: string;
  rss: number; // kB, as smaps_rollup gives them
  pss: number;
  pssAnon: number;
  pssFile: number;
}

interface Run {
  who: string;
  windows: number;
  round: number;
  processes: ProcessMemory[];
  /** ms from the executable's start, and from its main page's start, to the main window's first frame. */
  firstFrame?: { fromStart: number; fromPage: number };
  load: string;
}

function memoryOf(pid: number): ProcessMemory | null {
  try {
    const text = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const field = (name: string) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);
    const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
    return { pid, name, rss: field("Rss"), pss: field("Pss"), pssAnon: field("Pss_Anon"), pssFile: field("Pss_File") };
  } catch {
    return null; // ended meanwhile
  }
}

// PSS in kB of each file a process maps (its libraries), from smaps.
function mappedFiles(pid: number): Map<string, number> {
  const out = new Map<string, number>();
  let file = "";
  try {
    for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
      const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
      if (head) file = head[1].startsWith("/") ? head[1] : "";
      const pss = /^Pss:\s+(\d+) kB/.exec(line);
      if (pss && file) out.set(file, (out.get(file) ?? 0) + Number(pss[1]));
    }
  } catch {
    // ended meanwhile
  }
  return out;
}
const nativeFiles = new Map<string, Map<string, number>>(); // the last run's of each, by who and windows
const webFiles = new Map<string, Map<string, number>>(); // by who, windows and process id

const treeMemory = (pid: number) => [pid, ...children(pid)].map(memoryOf).filter((m): m is ProcessMemory => m !== null);

// The wall-clock time (ms since the epoch) a process started, from its start
// in clock ticks after boot and the time since boot read now.
function startedAt(pid: number): number {
  const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
  const ticks = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[19]);
  const uptime = Number(readFileSync("/proc/uptime", "utf8").split(" ")[0]);
  return Date.now() - (uptime - ticks / 100) * 1000;
}

// The ruler page's first frame after its load: two animation frames, the
// second starting once the first was painted (as the tarnel's own mark).
const RULER_FRAME =
  "new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => r([performance.timeOrigin, performance.now()]))))";

async function rulerRun(exe: string, windows: number): Promise<Pick<Run, "processes" | "firstFrame">> {
  const home = await mkdtemp(path.join(tmpdir(), "tarnel-ruler-"));
  await makeUserFolders(home);
  const xvfb = await startXvfb();
  const ruler = spawn(exe, ["--serve", "--windows", String(windows)], {
    stdio: ["pipe", "pipe", "pipe"],
    env: desktopEnvironment(home, xvfb.display),
  });
  try {
    const start = startedAt(ruler.pid!);
    let out = "";
    await new Promise<void>((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error("the ruler did not load within 60 s")), 60_000);
      ruler.stdout!.on("data", (c: Buffer) => {
        out += c.toString();
        if (out.includes('"ready":true')) {
          clearTimeout(timer);
          resolve();
        }
      });
      ruler.once("exit", (code) => reject(new Error(`the ruler exited with ${code}`)));
    });
    let firstFrame: Run["firstFrame"];
    if (windows === 1) {
      const answered = out.length;
      ruler.stdin!.write(RULER_FRAME + "\n");
      while (!out.slice(answered).includes("\n")) await sleep(10);
      const [origin, frame] = JSON.parse(out.slice(answered).split("\n")[0]) as [number, number];
      firstFrame = { fromStart: origin + frame - start, fromPage: frame };
    }
    await sleep(settleMs);
    nativeFiles.set(`ruler ${windows}`, mappedFiles(ruler.pid!));
    for (const pid of children(ruler.pid!)) webFiles.set(`ruler ${windows} ${pid}`, mappedFiles(pid));
    return { processes: treeMemory(ruler.pid!), firstFrame };
  } finally {
    ruler.stdin!.end(); // its input ending ends it
    await stop(ruler);
    await stop(xvfb.proc);
    await removeHome(home);
  }
}

const FRAME = (name: string) =>
  `(() => { const m = performance.getEntriesByName(${JSON.stringify(name)}, "mark")[0]; return m ? [performance.timeOrigin, m.startTime] : null; })()`;

async function tarnelRun(who: string, exe: string, windows: number): Promise<Pick<Run, "processes" | "firstFrame">> {
  // One window: the tarnel of a set-up user. Two: a first run, whose welcome
  // opens the settings window beside it.
  const settings = windows === 1 ? { tarnelEnabled: true, languageChosen: true, language: "en" } : undefined;
  const app = await startNative(exe, settings);
  try {
    const start = startedAt(app.pid);
    let firstFrame: Run["firstFrame"];
    if (windows === 1) {
      await app.waitFor("main", `!!${FRAME("main-first-frame")}`, true, 60_000);
      const [origin, frame] = await app.evaluate<[number, number]>("main", FRAME("main-first-frame"));
      firstFrame = { fromStart: origin + frame - start, fromPage: frame };
    } else {
      // Until the welcome is done the tarnel stays hidden: its page has loaded
      // but drawn no frame.
      await app.waitFor("settings", `!!${FRAME("settings-first-frame")}`, true, 60_000);
      await app.waitFor("main", "document.readyState", "complete", 60_000);
    }
    await sleep(settleMs);
    nativeFiles.set(`${who} ${windows}`, mappedFiles(app.pid));
    for (const pid of children(app.pid)) webFiles.set(`${who} ${windows} ${pid}`, mappedFiles(pid));
    return { processes: treeMemory(app.pid), firstFrame };
  } finally {
    await app.close();
  }
}

const sum = (ps: ProcessMemory[], key: keyof ProcessMemory) => ps.reduce((s, p) => s + (p[key] as number), 0);
const mib = (kb: number) => (kb / 1024).toFixed(1);
const median = (xs: number[]) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};

function describe(run: Run): string {
  const procs = run.processes
    .map((p) => `${p.name.replace(/^WebKit/, "").slice(0, 10)} ${mib(p.pss)}/${mib(p.rss)} (anon ${mib(p.pssAnon)}, file ${mib(p.pssFile)})`)
    .join("; ");
  const frame = run.firstFrame ? `, first frame ${Math.round(run.firstFrame.fromStart)} ms (page ${Math.round(run.firstFrame.fromPage)})` : "";
  return `  round ${run.round} ${run.who.padEnd(7)} PSS ${mib(sum(run.processes, "pss"))} RSS ${mib(sum(run.processes, "rss"))} MiB${frame}, load ${run.load}\n      ${procs}`;
}

async function main() {
  const exe = nativeExecutable();
  if (!exe) throw new Error("set TARNEL_BUILD_DIR to a build with the executable and bench/ruler_window");
  const ruler = path.join(process.env.TARNEL_BUILD_DIR!, "bench", "ruler_window");
  await readFile(ruler).catch(() => {
    throw new Error(`no ruler window at ${ruler}`);
  });
  const before = process.env.TARNEL_BEFORE_DIR ? nativeExecutable({ TARNEL_BUILD_DIR: process.env.TARNEL_BEFORE_DIR }) : null;
  const runs: Run[] = [];
  for (let round = 0; round < rounds; round++) {
    for (const windows of [1, 2]) {
      const turns: [string, () => Promise<Pick<Run, "processes" | "firstFrame">>][] = [
        ["ruler", () => rulerRun(ruler, windows)],
        ["build", () => tarnelRun("build", exe, windows)],
      ];
      if (before) turns.push(["before", () => tarnelRun("before", before, windows)]);
      // Each round starts with another of them, so none always runs first.
      for (let i = 0; i < turns.length; i++) {
        const [who, go] = turns[(i + round) % turns.length];
        const load = loadAverage();
        const run: Run = { who, windows, round, load, ...(await go()) };
        runs.push(run);
        console.log(`${windows} window${windows > 1 ? "s" : ""}:${describe(run).slice(1)}`);
      }
    }
  }

  console.log(`\nmedians over ${rounds} rounds (MiB; ratio of medians, then the spread of the per-round ratios):`);
  for (const windows of [1, 2]) {
    const of = (who: string) => runs.filter((r) => r.windows === windows && r.who === who);
    const rulers = of("ruler");
    for (const who of before ? ["build", "before"] : ["build"]) {
      const mine = of(who);
      const line = (key: "pss" | "rss") => {
        const m = median(mine.map((r) => sum(r.processes, key)));
        const rm = median(rulers.map((r) => sum(r.processes, key)));
        const ratios = mine.map((r) => sum(r.processes, key) / sum(rulers.find((x) => x.round === r.round)!.processes, key));
        return `${key.toUpperCase()} ${mib(m)} vs ${mib(rm)} = ${(m / rm).toFixed(2)}x [${Math.min(...ratios).toFixed(2)}-${Math.max(...ratios).toFixed(2)}]`;
      };
      const part = (runsOf: Run[], filter: (p: ProcessMemory) => boolean, key: keyof ProcessMemory) =>
        mib(median(runsOf.map((r) => sum(r.processes.filter(filter), key))));
      const isWeb = (p: ProcessMemory) => p.name.startsWith("WebKitWebProces");
      const native = (rs: Run[], key: keyof ProcessMemory) => mib(median(rs.map((r) => (r.processes[0][key] as number))));
      const frames = mine.flatMap((r) => (r.firstFrame ? [r.firstFrame] : []));
      const rulerFrames = rulers.flatMap((r) => (r.firstFrame ? [r.firstFrame.fromStart] : []));
      const ownFrames = frames.map((f) => f.fromStart);
      console.log(
        `  ${windows} window${windows > 1 ? "s" : " "} ${who.padEnd(6)} ${line("pss")}; ${line("rss")}\n` +
          `      native PSS ${native(mine, "pss")} (anon ${native(mine, "pssAnon")}, file ${native(mine, "pssFile")}) vs ${native(rulers, "pss")} (anon ${native(rulers, "pssAnon")}, file ${native(rulers, "pssFile")}); ` +
          `web processes PSS ${part(mine, isWeb, "pss")} (anon ${part(mine, isWeb, "pssAnon")}) vs ${part(rulers, isWeb, "pss")} (anon ${part(rulers, isWeb, "pssAnon")})` +
          (frames.length
            ? `\n      first frame ${Math.round(median(ownFrames))} ms from start, ${Math.round(median(frames.map((f) => f.fromPage)))} ms from the page's start; ` +
              `the ruler's ${Math.round(median(rulerFrames))} ms = ${(median(ownFrames) / median(rulerFrames)).toFixed(2)}x ` +
              `[${ownFrames.map((f, i) => (f / rulerFrames[i]).toFixed(2)).join(" ")}]`
            : ""),
      );
    }
  }
  console.log("");
  printMappedFiles("build");
  if (before) printMappedFiles("before");
}

// The files the native process maps that the ruler's does not, or maps with
// more PSS (one window, the last round), largest first.
function printMappedFiles(who: string) {
  printExtraFiles(`${who}: the native process`, nativeFiles.get(`${who} 1`), nativeFiles.get("ruler 1"));
  // The web process of the main window (the largest of the run).
  const webOf = (w: string) =>
    [...webFiles].filter(([k]) => k.startsWith(`${w} 1 `)).map(([, v]) => v).sort((a, b) => total(b) - total(a))[0];
  printExtraFiles(`${who}: the main web process`, webOf(who), webOf("ruler"));
}
const total = (m: Map<string, number>) => [...m.values()].reduce((s, kb) => s + kb, 0);

function printExtraFiles(what: string, mine?: Map<string, number>, ruler?: Map<string, number>) {
  if (!mine || !ruler) return;
  const extra = [...mine].map(([file, kb]) => [file, kb - (ruler.get(file) ?? 0)] as const).filter(([, kb]) => kb > 0);
  extra.sort((a, b) => b[1] - a[1]);
  const total = extra.reduce((s, [, kb]) => s + kb, 0);
  console.log(`  ${what}'s mapped files beyond the ruler's, ${mib(total)} MiB PSS; the largest (kB):`);
  for (const [file, kb] of extra.slice(0, 20)) console.log(`    ${String(kb).padStart(6)} ${file}`);
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});
