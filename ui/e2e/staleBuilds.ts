// A run's page build folder is named after the runner's process, so that a
// later run can tell the folders of runs that were killed (their teardown
// never ran) from those of runs still going, in this checkout or another.
import { readdir, rm } from "node:fs/promises";
import path from "node:path";

export const BUILD_PREFIX = "tarnel-e2e-";
// The runner's process id, then mkdtemp's six characters.
const OWNED = new RegExp(`^${BUILD_PREFIX}(\\d+)-[A-Za-z0-9]{6}$`);

function alive(pid: number): boolean {
  try {
    process.kill(pid, 0);
    return true;
  } catch (err) {
    // EPERM: it lives, under another user.
    return (err as NodeJS.ErrnoException).code === "EPERM";
  }
}

/** Removes the build folders in `dir` whose runner has ended; those of live runs and other names stay. */
export async function removeDeadRunsBuilds(dir: string): Promise<string[]> {
  const removed: string[] = [];
  for (const name of await readdir(dir).catch(() => [] as string[])) {
    const owner = OWNED.exec(name);
    if (!owner || alive(Number(owner[1]))) continue;
    await rm(path.join(dir, name), { recursive: true, force: true });
    removed.push(name);
  }
  return removed;
}
