import { describe, expect, it } from "vitest";
import type { HttpRequest, HttpResult } from "./http";
import { TranslateError, TranslationBackoff, chunkLines, translateLines } from "./translate";

const HOST = "http://127.0.0.1:9";

// A translation service that prefixes every line; `mangle` may change the
// answer's text per request (to make the line count mismatch).
function service(opts: { mangle?: (text: string, n: number) => string; fail?: (text: string) => number | null } = {}) {
  const sent: string[] = [];
  const http: HttpRequest = async (url, form) => {
    expect(url).toBe(`${HOST}/translate_a/single?client=gtx&sl=auto&tl=id&dt=t`);
    const text = decodeURIComponent(form!.slice(2));
    sent.push(text);
    const status = opts.fail?.(text);
    if (status != null) return { ok: false, status } as HttpResult;
    let out = text
      .split("\n")
      .map((l) => `id:${l} `)
      .join("\n");
    if (opts.mangle) out = opts.mangle(out, sent.length);
    // the answer comes in two segments
    const half = Math.floor(out.length / 2);
    return { ok: true, data: [[[out.slice(0, half), "x"], [out.slice(half), "y"]], null, "en"] };
  };
  return { deps: { http, host: HOST, sleep: async () => {} }, sent };
}

describe("translateLines", () => {
  it("sends short lyrics in one request, ♪ for empty lines, and trims the answers", async () => {
    const s = service();
    expect(await translateLines(s.deps, ["one", "", "three"])).toEqual({ lines: ["id:one", "id:♪", "id:three"], lang: "en" });
    expect(s.sent).toEqual(["one\n♪\nthree"]);
  });

  it("goes chunk by chunk when the answer does not pair up, and line by line for a chunk that still does not", async () => {
    const texts = Array.from({ length: 45 }, (_, i) => `line ${i}`);
    // the whole text and the second chunk come back with a line missing
    const s = service({ mangle: (out, n) => (n === 1 || n === 3 ? out.split("\n").slice(1).join("\n") : out) });
    const r = await translateLines(s.deps, texts);
    expect(r.lines).toEqual(texts.map((t) => `id:${t}`));
    expect(s.sent.map((t) => t.split("\n").length)).toEqual([45, 20, 20, ...Array(20).fill(1), 5]);
  });

  it("fails the whole call when a line fails, with the last status", async () => {
    const s = service({ mangle: (out, n) => (n <= 2 ? "one line" : out), fail: (t) => (t === "b" ? 503 : null) });
    await expect(translateLines(s.deps, ["a", "b", "c"])).rejects.toEqual(new TranslateError(503));
  });

  it("chunks at 20 lines or 3500 characters", () => {
    expect(chunkLines(Array(41).fill("x")).map((c) => c.length)).toEqual([20, 20, 1]);
    const long = "y".repeat(1200);
    expect(chunkLines([long, long, long, "z"]).map((c) => c.length)).toEqual([2, 2]);
  });
});

describe("translation back-off", () => {
  it("holds 90 s, 180 s, 360 s, then 600 s at most after rate limits, and resets on success", () => {
    const b = new TranslationBackoff();
    const holds = [0, 1, 2, 3, 4].map(() => b.failed(429, 0));
    expect(holds).toEqual([90_000, 180_000, 360_000, 600_000, 600_000]);
    b.succeeded();
    expect(b.failed(500, 0)).toBe(90_000);
  });

  it("retries network failures after 30 s and holds at the third; other statuses wait an hour", () => {
    const b = new TranslationBackoff();
    expect([b.failed(0, 0), b.failed(0, 0), b.failed(0, 0)]).toEqual([30_000, 30_000, 90_000]);
    expect(b.blockedUntil).toBe(90_000);
    expect(new TranslationBackoff().failed(400, 5)).toBe(3_600_005);
  });
});
