import { defineConfig } from "vitest/config";

// Browser tests: the built page in headless Chromium, hosted by the fake shell.
export default defineConfig({
  test: {
    environment: "node",
    include: ["e2e/**/*.e2e.ts"],
    globalSetup: ["e2e/globalSetup.ts"],
    testTimeout: 30_000,
    hookTimeout: 60_000,
    // A condition polled for may come late on a loaded machine; 1 s is not enough there.
    expect: { poll: { timeout: 10_000 } },
  },
});
