import { afterEach, describe, expect, it } from "vitest";
import { registerStorageReclaimer, writeLocal } from "../../shared";
import { ENTRY_PREFIX, INDEX_KEY, LyricsCache, OLD_INDEX_KEY } from "./cache";
import type { LyricsCacheEntry } from "./state";
import { EMPTY_LYRICS, NO_LYRICS } from "./state";
import { QuotaStorage } from "./testStorage";

const ready = (n = 2, translated: string[] | null = null): LyricsCacheEntry => ({
  state: { ...EMPTY_LYRICS, status: "ready", lines: Array.from({ length: n }, (_, i) => ({ time: i, text: `l${i}` })), translated },
  trRetryAt: 0,
  exp: 0,
});

function cacheOn(storage: QuotaStorage, clock: { now: number }, budget?: { entries: number; chars: number }) {
  return new LyricsCache(storage, () => clock.now, budget);
}

// Stores an entry the way a track that stayed current does.
function keep(c: LyricsCache, key: string, e: LyricsCacheEntry = ready()) {
  c.promote(key);
  c.store(key, e);
}

const index = (s: QuotaStorage) => JSON.parse(s.getItem(INDEX_KEY) ?? "[]") as [string, number][];

describe("lyrics cache", () => {
  // What comes back from storage is drawn: an entry that does not read back
  // whole counts as absent and leaves the storage and the index.
  const whole = ready(2, ["t0", "t1"]);
  const broken = (change: (e: Record<string, unknown> & { state: Record<string, unknown> }) => void) => {
    const e = JSON.parse(JSON.stringify(whole));
    change(e);
    return JSON.stringify(e);
  };
  it.each([
    ["whole", JSON.stringify(whole), true],
    ["not JSON", "{", false],
    ["a line that is text", broken((e) => void ((e.state.lines as unknown[])[1] = "l1")), false],
    ["a line without a time", broken((e) => void ((e.state.lines as unknown[])[0] = { text: "l0" })), false],
    ["a line of null", broken((e) => void ((e.state.lines as unknown[])[0] = null)), false],
    ["a translation that is no text", broken((e) => void ((e.state.translated as unknown[])[0] = 3)), false],
    ["a translation that is text", broken((e) => void (e.state.translated = "t0")), false],
    ["an unknown status", broken((e) => void (e.state.status = "done")), false],
    ["no expiry", broken((e) => void delete e.exp), false],
  ])("reads a stored entry back only whole: %s", (_, raw, used) => {
    const s = new QuotaStorage();
    s.setItem(ENTRY_PREFIX + "k", raw);
    s.setItem(INDEX_KEY, JSON.stringify([["k", 5]]));
    const c = cacheOn(s, { now: 10 });
    expect(c.get("k")).toEqual(used ? whole : null);
    expect(s.getItem(ENTRY_PREFIX + "k")).toBe(used ? raw : null);
    expect(index(s).map(([k]) => k)).toEqual(used ? ["k"] : []);
    expect(c.storedChars).toBe(used ? ENTRY_PREFIX.length + 1 + raw.length : 0);
  });

  it("keeps entries under lyrics:v1: with an LRU index, and none results only in memory", () => {
    const s = new QuotaStorage();
    const clock = { now: 1000 };
    const c = cacheOn(s, clock);
    keep(c, "a::x");
    c.store("b::y", { state: NO_LYRICS, trRetryAt: 0, exp: 5000 });
    expect([...s.map.keys()].sort()).toEqual([INDEX_KEY, ENTRY_PREFIX + "a::x"]);
    expect(index(s)).toEqual([["a::x", 1000]]);
    expect(c.get("b::y")?.state.status).toBe("none");
    clock.now = 5000; // a none result expires
    expect(c.get("b::y")).toBeNull();
  });

  it("stores nothing for a track left before its promotion, and the pending entry of one that stays", () => {
    const s = new QuotaStorage();
    const c = cacheOn(s, { now: 0 });
    c.setCurrent("a");
    c.store("a", ready());
    c.setCurrent("b"); // skipped within 10 s
    c.store("b", ready());
    expect(c.get("a")).toBeNull();
    expect(c.get("b")).not.toBeNull(); // pending, not stored
    expect(s.getItem(ENTRY_PREFIX + "b")).toBeNull();
    c.promote("b");
    expect(s.getItem(ENTRY_PREFIX + "b")).not.toBeNull();
    // a job of another track that finishes later is dropped
    c.store("z", ready());
    expect(c.get("z")).toBeNull();
  });

  it("keeps an earlier translation when the same lines come back untranslated", () => {
    const c = cacheOn(new QuotaStorage(), { now: 0 });
    keep(c, "k", ready(2, ["t0", "t1"]));
    c.store("k", ready(2));
    expect(c.get("k")!.state.translated).toEqual(["t0", "t1"]);
    c.store("k", ready(3));
    expect(c.get("k")!.state.translated).toBeNull();
  });

  it("evicts the least recently used beyond the entry and size budget, never the key just written", () => {
    const s = new QuotaStorage();
    const clock = { now: 0 };
    const c = cacheOn(s, clock, { entries: 3, chars: 1_000_000 });
    for (const k of ["a", "b", "c"]) {
      clock.now += 100_000;
      keep(c, k);
    }
    clock.now += 100_000;
    c.get("a");
    c.touch("a"); // a is used again
    clock.now += 100_000;
    keep(c, "d");
    expect(c.storedKeys.sort()).toEqual(["a", "c", "d"]);
    expect(s.getItem(ENTRY_PREFIX + "b")).toBeNull();
    // one entry larger than the whole size budget stays (it was just written)
    const tiny = cacheOn(new QuotaStorage(), clock, { entries: 10, chars: 50 });
    keep(tiny, "big", ready(20));
    expect(tiny.storedKeys).toEqual(["big"]);
  });

  it("makes room when the storage is full, oldest first, and gives up after 41 attempts", () => {
    const clock = { now: 0 };
    const probe = new QuotaStorage();
    keep(cacheOn(probe, clock), "k0");
    const one = probe.used - (probe.getItem(INDEX_KEY)!.length + INDEX_KEY.length);
    const s = new QuotaStorage(one * 3 + 200);
    const c = cacheOn(s, clock);
    for (let i = 0; i < 5; i++) {
      clock.now += 100_000;
      keep(c, `k${i}`);
    }
    expect(c.storedKeys).toEqual(["k2", "k3", "k4"]);
    // a storage that refuses every write: 41 attempts, each after an eviction, then the entry is not indexed
    s.quota = Infinity;
    for (let i = 5; i < 60; i++) keep(c, `k${i}`);
    s.quota = 0;
    keep(c, "x");
    expect(c.storedKeys).not.toContain("x");
    expect(c.storedKeys).toHaveLength(3 + 55 - 41);
  });

  it("loads the index once: drops stored none results, indexes unknown entries, forgets missing ones, trims to the budget", () => {
    const s = new QuotaStorage();
    s.setItem(OLD_INDEX_KEY, "[]");
    s.setItem(INDEX_KEY, JSON.stringify([["gone", 1], ["old", 2], ["new", 3], "junk", ["bad", "x"]]));
    s.setItem(ENTRY_PREFIX + "old", JSON.stringify(ready()));
    s.setItem(ENTRY_PREFIX + "new", JSON.stringify(ready()));
    s.setItem(ENTRY_PREFIX + "stray", JSON.stringify(ready()));
    s.setItem(ENTRY_PREFIX + "nope", JSON.stringify({ state: NO_LYRICS, trRetryAt: 0, exp: 9 }));
    const c = cacheOn(s, { now: 50 }, { entries: 2, chars: 1_000_000 });
    expect(c.storedKeys.sort()).toEqual(["new", "stray"]);
    expect(s.getItem(OLD_INDEX_KEY)).toBeNull();
    expect(s.getItem(ENTRY_PREFIX + "nope")).toBeNull();
    expect(s.getItem(ENTRY_PREFIX + "old")).toBeNull();
    expect(index(s)).toEqual([["new", 3], ["stray", 50]]);
  });

  it("ignores stored entries of the wrong shape and survives a storage that throws on every call", () => {
    const s = new QuotaStorage();
    s.setItem(ENTRY_PREFIX + "k", JSON.stringify({ state: { status: "ready" }, exp: 0, trRetryAt: 0 }));
    expect(cacheOn(s, { now: 0 }).get("k")).toBeNull();
    const broken = {
      get length(): number {
        throw new Error("denied");
      },
      key: () => {
        throw new Error("denied");
      },
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("denied");
      },
      removeItem: () => {
        throw new Error("denied");
      },
    };
    const c = new LyricsCache(broken, () => 0);
    keep(c, "k");
    expect(c.get("k")).not.toBeNull(); // from memory
  });
});

describe("another key's write on a full storage", () => {
  let off: (() => void) | null = null;
  afterEach(() => off?.());

  it("succeeds by evicting lyrics, and never touches the other keys", () => {
    const clock = { now: 0 };
    const s = new QuotaStorage(20_000);
    s.setItem("tarnel.location", "x".repeat(1000));
    const c = cacheOn(s, clock);
    off = registerStorageReclaimer(() => c.reclaim());
    let i = 0;
    while (s.used < 19_000) {
      clock.now += 100_000;
      keep(c, `song${i++}`, ready(30));
    }
    const before = c.storedKeys.length;
    expect(writeLocal(s, "tarnel.notes", "n".repeat(3000))).toBe(true);
    expect(s.getItem("tarnel.location")).toBe("x".repeat(1000));
    expect(c.storedKeys.length).toBeLessThan(before);
    expect(c.storedKeys).not.toContain("song0");
    // with nothing left to give, the write fails and says so
    expect(writeLocal(s, "tarnel.notes", "n".repeat(30_000))).toBe(false);
    expect(s.getItem("tarnel.notes")).toBe("n".repeat(3000));
  });
});
