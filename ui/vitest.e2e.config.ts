import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

/**
 * How many test files run at once. Each file drives a heavy tree of its own:
 * a native file the executable with its WebKit web and network processes and
 * a private Xvfb, a browser file a Chromium with its renderer. Either keeps
 * about two cores busy while it animates, so the suite runs one file per two
 * cores the process may use (`availableParallelism` follows `taskset`), and
 * never fewer than one. More at once only drives the machine's load past its
 * cores, and a test that waits on a frame or a thread then waits on the
 * scheduler instead. TARNEL_E2E_WORKERS sets the number by hand.
 */
export function e2eWorkers(cores = availableParallelism(), given = process.env.TARNEL_E2E_WORKERS): number {
  const asked = Number(given);
  if (given && Number.isInteger(asked) && asked > 0) return asked;
  return Math.max(1, Math.floor(cores / 2));
}

// Browser tests: the built page in headless Chromium, hosted by the fake shell.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.e2e.ts"],
    globalSetup: ["e2e/globalSetup.ts"],
    setupFiles: ["e2e/fileTeardown.ts"],
    maxWorkers: e2eWorkers(),
    testTimeout: 30_000,
    hookTimeout: 60_000,
    // A condition polled for may come late on a loaded machine; 1 s is not enough there.
    expect: { poll: { timeout: 10_000 } },
  },
});
