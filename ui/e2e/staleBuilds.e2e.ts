// The page build folders of killed runs go at the next run's start; a live
// run's folder, and anything not named as a run's, stays.
import { spawnSync } from "node:child_process";
import { mkdir, mkdtemp, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { BUILD_PREFIX, removeDeadRunsBuilds } from "./staleBuilds";

let dir: string;
beforeAll(async () => {
  dir = await mkdtemp(path.join(tmpdir(), "tarnel-stale-builds-"));
});
afterAll(async () => {
  await rm(dir, { recursive: true, force: true });
});

it("removes only the folders of runs whose runner has ended", async () => {
  // A process that has ended: its id names a dead run (until the system reuses it,
  // which would only keep the folder).
  const dead = spawnSync(process.execPath, ["-e", "0"]).pid!;
  const names = {
    dead: `${BUILD_PREFIX}${dead}-a1B2c3`,
    live: `${BUILD_PREFIX}${process.pid}-d4E5f6`,
    unowned: `${BUILD_PREFIX}123456`,
    other: `tarnel-scenario-${dead}-a1B2c3`,
  };
  for (const name of Object.values(names)) await mkdir(path.join(dir, name, "assets"), { recursive: true });

  expect(await removeDeadRunsBuilds(dir)).toEqual([names.dead]);
  expect((await readdir(dir)).sort()).toEqual([names.live, names.unowned, names.other].sort());
});
