import { describe, expect, it } from "vitest";
import { LyricsCache } from "./cache";
import { LyricsEngine } from "./engine";
import type { HttpRequest, HttpResult } from "./http";
import { QuotaStorage } from "./testStorage";

const LRC = "[00:01.00]one\n[00:02.00]two";
const REQ = { key: "song::band", title: "Song", artist: "Band", durationSecs: 0 };

function setup(opts: { translate?: () => HttpResult; search?: () => HttpResult; online?: boolean } = {}) {
  const clock = { now: 1_000 };
  const asked: string[] = [];
  const http: HttpRequest = async (url, form) => {
    asked.push(new URL(url).pathname);
    if (url.includes("/api/get")) return opts.search?.() ?? { ok: true, data: { syncedLyrics: LRC } };
    if (url.includes("/translate_a/")) {
      if (opts.translate) return opts.translate();
      const q = decodeURIComponent(form!.slice(2));
      return { ok: true, data: [[[q.toUpperCase()]], null, "en"] };
    }
    return { ok: false, status: 404 };
  };
  const storage = new QuotaStorage();
  const cache = new LyricsCache(storage, () => clock.now);
  cache.promote(REQ.key);
  const engine = new LyricsEngine(cache, {
    http,
    hosts: async () => ({ lyrics: "http://127.0.0.1:1", translation: "http://127.0.0.1:2" }),
    now: () => clock.now,
    sleep: async () => {},
    online: () => opts.online ?? true,
  });
  return { engine, cache, asked, clock, storage };
}

describe("lyrics jobs", () => {
  it("finds, publishes, translates and stores; a second request joins the running job", async () => {
    const t = setup();
    const published: string[] = [];
    const [a, b] = await Promise.all([
      t.engine.run(REQ, (s) => published.push(s.status)),
      t.engine.run(REQ),
    ]);
    expect(a).toBe(b);
    expect(a).toMatchObject({ status: "ready", translated: ["ONE", "TWO"], isForeign: true, sourceLang: "en" });
    expect(published).toEqual(["ready"]);
    expect(t.asked.filter((p) => p === "/api/get")).toHaveLength(1);
    expect(t.cache.get(REQ.key)!.state.translated).toEqual(["ONE", "TWO"]);
  });

  it("does not cache a failed search, so the next lookup tries again", async () => {
    let fail = true;
    const t = setup({ search: () => (fail ? { ok: false, status: 502 } : { ok: true, data: { syncedLyrics: LRC } }) });
    expect((await t.engine.run(REQ)).status).toBe("none");
    expect(t.cache.get(REQ.key)).toBeNull();
    fail = false;
    expect((await t.engine.run(REQ)).status).toBe("ready");
  });

  it("puts translation on hold after a rate limit and keeps the untranslated lines", async () => {
    const t = setup({ translate: () => ({ ok: false, status: 429 }) });
    const s = await t.engine.run(REQ);
    expect(s).toMatchObject({ status: "ready", translated: null });
    expect(t.engine.backoff.blockedUntil).toBe(1_000 + 90_000);
    expect(t.cache.get(REQ.key)!.trRetryAt).toBe(91_000);
    // a lookup while on hold asks no translation
    const before = t.asked.length;
    await t.engine.run(REQ);
    expect(t.asked.length).toBe(before);
  });

  it("treats being offline as a failed search", async () => {
    const t = setup({ online: false });
    expect((await t.engine.run(REQ)).status).toBe("none");
    expect(t.asked).toEqual([]);
  });
});
