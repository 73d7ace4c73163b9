import { defineConfig } from "vitest/config";
import { testWorkers } from "./testWorkers";

// Browser tests: the built page in headless Chromium, hosted by the fake shell.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.e2e.ts"],
    globalSetup: ["e2e/globalSetup.ts"],
    setupFiles: ["e2e/fileTeardown.ts"],
    // Each file drives a heavy tree of its own: a native file the executable
    // with its WebKit web and network processes and a private Xvfb, a browser
    // file a Chromium with its renderer. Either keeps about two cores busy
    // while it animates: one file per two cores.
    maxWorkers: testWorkers(2),
    // A test's own deadline stands above the deadlines of the waits inside
    // it, so that on a loaded two-core machine a wait that gives up names
    // what it waited for and what it saw, instead of the test timing out in
    // the middle of it (opening the prayer view alone took 25 s in Chromium
    // beside seven other test suites on eight cores).
    testTimeout: 120_000,
    hookTimeout: 120_000,
    // A condition polled for may come late on a loaded machine: as long as the harness's own waits (WAIT_MS).
    expect: { poll: { timeout: 30_000 } },
  },
});
