// The idle benchmark's reading of a process tree (scripts/process-cpu.sh)
// keeps the CPU of threads and child processes that ended between two
// readings, and takes the web processes' share as the tree less the native
// process within the same reading.
import { execFileSync } from "node:child_process";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { expect, it } from "vitest";

const SCRIPTS = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..", "..", "scripts");

// Spins until this process has used `ms` of CPU in all.
const burn = (ms: number) => `const s = process.cpuUsage(); while ((s => s.user + s.system)(process.cpuUsage(s)) < ${ms * 1000});`;

// Runs `between` in a shell whose tree is read before and after it, and
// returns the shares' CPU in ms (native, X server, tree, web).
function readAround(between: string): number[] {
  const script = `
    source ${JSON.stringify(path.join(SCRIPTS, "process-cpu.sh"))}
    before="$(cpu_sample $$ $$)"
    ${between}
    after="$(cpu_sample $$ $$)"
    wall=$(( $(echo "$after" | cut -d' ' -f4) - $(echo "$before" | cut -d' ' -f4) ))
    echo "$(cpu_shares "$before" "$after") $wall"`;
  const out = execFileSync("bash", ["-c", script], { encoding: "utf8" }).trim().split(" ").map(Number);
  const wallNs = out[4];
  // back from % of the wall time to ms of CPU
  return out.slice(0, 4).map((pct) => (pct / 100) * (wallNs / 1e6));
}

it("counts a child process and a thread that ended between the readings", () => {
  const node = JSON.stringify(process.execPath);
  // A child that works and ends before the second reading, waited for.
  const [, , tree, web] = readAround(`${node} -e ${JSON.stringify(burn(300))}`);
  expect(tree).toBeGreaterThanOrEqual(250);
  expect(web).toBeGreaterThanOrEqual(250);

  // A child alive at both readings whose worker thread worked and ended.
  const withThread =
    `const { Worker } = require("node:worker_threads");` +
    `const w = new Worker(${JSON.stringify(burn(300))}, { eval: true });` +
    `w.on("exit", () => require("node:fs").writeFileSync(process.argv[1], "done"));` +
    `setTimeout(() => {}, 60000);`;
  const [, , tree2, web2] = readAround(`
    flag="$(mktemp -u)"
    ${node} -e ${JSON.stringify(withThread)} "$flag" &
    child=$!
    while [ ! -e "$flag" ]; do sleep 0.05; done
    rm -f "$flag"
    after_child() { kill $child; wait $child 2>/dev/null; }
    trap after_child EXIT`);
  expect(tree2).toBeGreaterThanOrEqual(250);
  expect(web2).toBeGreaterThanOrEqual(250);
});
