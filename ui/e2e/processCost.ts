// What the CPU scripts read of a running executable from /proc: CPU time,
// wake-ups, child processes, and the simulated playing session they use.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

// CPU time in ns of a process, threads that ended included (user and
// system time of /proc/<pid>/stat, in clock ticks of 10 ms); 0 once gone.
export function cpuNs(pid: number): number {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return (Number(fields[11]) + Number(fields[12])) * 10_000_000;
  } catch {
    return 0;
  }
}

// Voluntary context switches of each thread of a process (by thread id):
// its wake-ups. Threads come and go, so compare two readings with `wokeUp`.
export function wakeups(pid: number): Map<string, number> {
  const out = new Map<string, number>();
  try {
    for (const tid of readdirSync(`/proc/${pid}/task`)) {
      try {
        const m = /voluntary_ctxt_switches:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/task/${tid}/status`, "utf8"));
        if (m) out.set(`${pid}/${tid}`, Number(m[1]));
      } catch {
        // the thread ended meanwhile
      }
    }
  } catch {
    // the process ended
  }
  return out;
}

// Wake-ups between two readings of the threads alive at both.
export function wokeUp(before: Map<string, number>, after: Map<string, number>): number {
  let sum = 0;
  for (const [tid, n] of after) if (before.has(tid)) sum += n - before.get(tid)!;
  return sum;
}

// Every descendant process (the web processes of the executable).
export function children(pid: number): number[] {
  try {
    const out = execFileSync("pgrep", ["-P", String(pid)], { encoding: "utf8" });
    return out.split("\n").filter(Boolean).map(Number).flatMap((c) => [c, ...children(c)]);
  } catch {
    return [];
  }
}

// The CPU time in ns that `pids` use from now until the returned reader is
// called; a process that ended meanwhile is left out.
export function cpuSince(pids: number[]): () => number {
  const before = new Map(pids.map((p) => [p, cpuNs(p)]));
  return () =>
    pids.reduce((sum, p) => {
      const after = cpuNs(p);
      return after > 0 ? sum + after - before.get(p)! : sum;
    }, 0);
}

// The web processes started for a run whose folders live under `home`
// (`comm` names the kind: the network process is "WebKitNetworkPr").
export function webProcessIds(home: string, comm = "WebKitWebProces"): number[] {
  return readdirSync("/proc")
    .filter((pid) => {
      try {
        return (
          /^\d+$/.test(pid) &&
          readFileSync(`/proc/${pid}/comm`, "utf8").startsWith(comm) &&
          readFileSync(`/proc/${pid}/environ`, "utf8").includes(home)
        );
      } catch {
        return false;
      }
    })
    .map(Number);
}

// CPU time in ns of those web processes, threads that ended included.
export function webProcessesNs(home: string): number {
  return webProcessIds(home).reduce((sum, pid) => sum + cpuNs(pid), 0);
}

// Resident memory of a process in bytes (0 once it is gone).
export function residentBytes(pid: number): number {
  try {
    const m = /^VmRSS:\s+(\d+) kB/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"));
    return m ? Number(m[1]) * 1024 : 0;
  } catch {
    return 0;
  }
}

export const loadAverage = () => readFileSync("/proc/loadavg", "utf8").split(" ")[0];

// A simulated session playing a long track, with a sound for the analyser
// (steady tones unless `signal` says otherwise).
export function playingScenario(signal?: unknown) {
  return {
    monitors: [{ rect: [0, 0, 1280, 720], dpi: 96, primary: true }],
    media: { sessions: [{ app: "Spotify.exe", title: "Lagu", artist: "Penyanyi", album: "Album", durationSecs: 600, positionSecs: 1 }], current: 0 },
    audio: {
      mixFormat: { tag: "extensible", subFormat: "float", channels: 2, rate: 48000, bits: 32 },
      signal: signal ?? { tones: [{ hz: 100, amplitude: 0.3 }, { hz: 1000, amplitude: 0.3 }], noise: 0.05 },
    },
  };
}
