import { describe, expect, it } from "vitest";
import type { HttpRequest, HttpResult } from "./http";
import { statusOfError } from "./http";
import { orderCandidates, searchLyrics } from "./search";

const HOST = "http://127.0.0.1:9";

// A fake http_request answering by path; records the URLs asked.
function fake(answers: Record<string, HttpResult>) {
  const urls: string[] = [];
  const http: HttpRequest = async (url) => {
    urls.push(url);
    const path = new URL(url).pathname;
    return answers[path] ?? { ok: false, status: 404 };
  };
  return { http, urls };
}

describe("searchLyrics", () => {
  it("looks up the cleaned title and first artist with the rounded duration", async () => {
    const f = fake({ "/api/get": { ok: true, data: { syncedLyrics: "[00:01.00]hi", duration: 200 } } });
    const r = await searchLyrics(f.http, HOST, "Song (Remastered)", "A, B & C", 199.6);
    expect(r).toEqual({ kind: "ok", lines: [{ time: 1, text: "hi" }] });
    expect(f.urls).toEqual([`${HOST}/api/get?track_name=Song&artist_name=A&duration=200`]);
  });

  it("falls back to a search, closest duration first", async () => {
    const f = fake({
      "/api/get": { ok: true, data: { syncedLyrics: null } },
      "/api/search": {
        ok: true,
        data: [
          { syncedLyrics: "[00:01.00]far", duration: 150 },
          { syncedLyrics: null, duration: 200 },
          { syncedLyrics: "[00:01.00]near", duration: 203 },
        ],
      },
    });
    const r = await searchLyrics(f.http, HOST, "Song", "Band", 200);
    expect(r).toEqual({ kind: "ok", lines: [{ time: 1, text: "near" }] });
    expect(f.urls[1]).toBe(`${HOST}/api/search?q=Song+Band`);
  });

  it.each([
    ["both 404: none", { ok: false, status: 404 }, { ok: false, status: 404 }, "none"],
    ["a server error: error", { ok: false, status: 500 }, { ok: true, data: [] }, "error"],
    ["no connection: error", { ok: false, status: 0 }, { ok: false, status: 404 }, "error"],
    ["lyrics without tags: none", { ok: true, data: { syncedLyrics: "plain words" } }, { ok: true, data: [] }, "none"],
  ] as const)("%s", async (_, get, search, kind) => {
    const f = fake({ "/api/get": get as HttpResult, "/api/search": search as HttpResult });
    expect((await searchLyrics(f.http, HOST, "S", "A", 0)).kind).toBe(kind);
  });

  it("keeps the service's order without a duration", () => {
    const list = [{ syncedLyrics: "a", duration: 1 }, { syncedLyrics: "b", duration: 300 }];
    expect(orderCandidates(list, 0)).toEqual(list);
    expect(orderCandidates({ not: "a list" }, 10)).toEqual([]);
  });

  it("reads the status of the native error text", () => {
    expect(statusOfError("HTTP 429")).toBe(429);
    expect(statusOfError("error sending request for url (http://x/)")).toBe(0);
  });
});
