// The lyrics service and the translation service in one stub on 127.0.0.1:
// every track's lyrics are three timed lines, and a translation wraps each
// line in brackets. The executable is pointed at it with TARNEL_LYRICS_HOST
// and TARNEL_TRANSLATION_HOST (a loopback host may be http).
import { createServer } from "node:http";
import type { AddressInfo } from "node:net";

const LRC = ["[00:00.00]Baris nol", "[00:20.00]Baris satu", "[03:00.00]Baris dua"].join("\n");

export interface LyricsStub {
  /** "METHOD /path" of every request, in order. */
  asked: string[];
  /** The executable's environment that sends both services here. */
  env: Record<string, string>;
  close(): Promise<void>;
}

export function startLyricsStub(): Promise<LyricsStub> {
  const asked: string[] = [];
  const server = createServer((req, res) => {
    const url = new URL(req.url ?? "/", "http://x");
    asked.push(`${req.method} ${url.pathname}`);
    let body = "";
    req.on("data", (c) => (body += c));
    req.on("end", () => {
      res.setHeader("Content-Type", "application/json");
      if (url.pathname === "/api/get") return res.end(JSON.stringify({ syncedLyrics: LRC, duration: 240 }));
      if (url.pathname === "/translate_a/single") {
        const q = new URLSearchParams(body).get("q") ?? "";
        return res.end(JSON.stringify([[[q.split("\n").map((l) => `(${l})`).join("\n"), q]], null, "ms"]));
      }
      res.statusCode = 404;
      res.end("{}");
    });
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => {
      const base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
      resolve({
        asked,
        env: { TARNEL_LYRICS_HOST: base, TARNEL_TRANSLATION_HOST: base },
        close: () =>
          new Promise<void>((done) => {
            server.close(() => done());
            server.closeAllConnections();
          }),
      });
    }),
  );
}
