/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { testWorkers } from "./testWorkers";

// One stylesheet, one entry module (React, the bridge, the settings store)
// and a chunk for each window's root: the native side embeds the output
// folder and serves it to all three windows, and each window fetches only its
// own root's chunks. Preloading fetches a root's shared chunks beside it, not
// one after the other. A feature's views (its views.ts) are chunks of their
// own, named after the feature, which the tarnel fetches after its first
// frame.
export default defineConfig({
  plugins: [react(), tailwindcss()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        chunkFileNames: (chunk) => {
          const views = chunk.moduleIds.map((id) => /\/src\/([\w-]+)\/views\.ts$/.exec(id)?.[1]).find(Boolean);
          return views ? `assets/${views}-views-[hash].js` : "assets/[name]-[hash].js";
        },
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/setup.ts", "src/testing/offline.ts"],
    // A whole tab or frame rendered in jsdom, with its first compile, can pass
    // 5 s when two workers share two busy cores, and a test may hold several
    // waits of src/testing/setup.ts's deadline.
    testTimeout: 30_000,
    // One jsdom file per two cores: the files share one process that
    // compiles every module they import, and with a worker per core a loaded
    // machine starved it until workers missed Vitest's own start deadline.
    maxWorkers: testWorkers(2),
  },
});
