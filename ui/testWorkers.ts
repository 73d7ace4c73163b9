import { availableParallelism } from "node:os";

/**
 * How many test files a suite runs at once: one per `coresPerFile` cores the
 * process may use (`availableParallelism` follows `taskset`), never fewer
 * than one. A file that waits on a frame, a thread or a worker's start waits
 * on the scheduler once the suite's own files drive the load past the cores,
 * so more at once only makes a loaded machine fail. TARNEL_TEST_WORKERS sets
 * the number by hand.
 */
export function testWorkers(coresPerFile: number, cores = availableParallelism(), given = process.env.TARNEL_TEST_WORKERS): number {
  const asked = Number(given);
  if (given && Number.isInteger(asked) && asked > 0) return asked;
  return Math.max(1, Math.floor(cores / coresPerFile));
}
