// Builds the page once per run into a temporary folder and serves it on
// 127.0.0.1 (random port), the way the shell serves the embedded bundle: one
// HTML page, one stylesheet, an entry module and the chunks it imports.
import { createReadStream } from "node:fs";
import { mkdtemp, rm, stat } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "vite";
import type { TestProject } from "vitest/node";
import { nativeExecutable } from "./native";
import { BUILD_PREFIX, removeDeadRunsBuilds } from "./staleBuilds";

const UI_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "..");

const TYPES: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".wav": "audio/wav",
  ".json": "application/json",
};

function serve(root: string): Promise<{ server: Server; url: string }> {
  const server = createServer(async (req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    const file = path.join(root, pathname === "/" ? "index.html" : pathname);
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      if (!(await stat(file)).isFile()) throw new Error("not a file");
    } catch {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "Content-Type": TYPES[path.extname(file)] ?? "application/octet-stream" });
    createReadStream(file).pipe(res);
  });
  return new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const address = server.address();
      if (!address || typeof address === "string") return reject(new Error("no port"));
      resolve({ server, url: `http://127.0.0.1:${address.port}/` });
    });
  });
}

export default async function setup(project: TestProject) {
  // Under CI, one clear failure before any suite runs when the native build
  // is missing (each suite would fail on its own as well).
  nativeExecutable();
  // TARNEL_E2E_URL points the tests at a page served elsewhere (a dev server).
  const given = process.env.TARNEL_E2E_URL;
  if (given) {
    project.provide("e2eBaseUrl", given);
    return;
  }
  await removeDeadRunsBuilds(tmpdir());
  const outDir = await mkdtemp(path.join(tmpdir(), `${BUILD_PREFIX}${process.pid}-`));
  await build({
    root: UI_ROOT,
    configFile: path.join(UI_ROOT, "vite.config.ts"),
    logLevel: "warn",
    build: { outDir, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
  });
  const { server, url } = await serve(outDir);
  project.provide("e2eBaseUrl", url);
  return async () => {
    await new Promise((r) => server.close(r));
    await rm(outDir, { recursive: true, force: true });
  };
}

declare module "vitest" {
  export interface ProvidedContext {
    e2eBaseUrl: string;
  }
}
