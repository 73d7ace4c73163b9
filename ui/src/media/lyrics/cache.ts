// The lyrics cache: entries in memory and in the page's local storage under
// an LRU index and a size budget. Entries of a track are kept pending until
// the track has stayed current long enough (promotion), so skipping through
// tracks stores nothing. Storage errors never reach the caller.
import type { StorageLike } from "../../shared";
import type { LyricsCacheEntry } from "./state";

export const ENTRY_PREFIX = "lyrics:v1:";
export const INDEX_KEY = "lyrics-index:v2";
export const OLD_INDEX_KEY = "lyrics-index:v1";
export const MAX_ENTRIES = 500;
// Characters of keys and values. WebKitGTK gives our origin 5 Mi characters
// (measured in the executable: 5,242,873 went in), so this leaves the notes,
// places and prayer times some 1.7 million; and when the storage is full
// anyway, the cache gives way (see registerStorageReclaimer).
export const MAX_CHARS = 3_500_000;
export const TOUCH_INTERVAL_MS = 60_000;
export const FULL_STORAGE_ATTEMPTS = 41;

export interface CacheBudget {
  entries: number;
  chars: number;
}

const STATUSES: readonly unknown[] = ["idle", "loading", "ready", "none"];
const isLine = (l: unknown) => {
  const v = l as Record<string, unknown> | null;
  return typeof v === "object" && v !== null && Number.isFinite(v.time) && typeof v.text === "string";
};

// A stored entry as it was written: anything else would throw while the
// lyrics view draws it, so it counts as absent (and is dropped).
export function validEntry(v: unknown): v is LyricsCacheEntry {
  if (typeof v !== "object" || v === null) return false;
  const e = v as Record<string, unknown>;
  const s = e.state as Record<string, unknown> | undefined;
  return (
    typeof e.exp === "number" &&
    typeof e.trRetryAt === "number" &&
    typeof s === "object" &&
    s !== null &&
    STATUSES.includes(s.status) &&
    Array.isArray(s.lines) &&
    s.lines.every(isLine) &&
    (s.translated === null || (Array.isArray(s.translated) && s.translated.every((t) => typeof t === "string"))) &&
    typeof s.isForeign === "boolean" &&
    typeof s.sourceLang === "string"
  );
}

export class LyricsCache {
  private index: Map<string, number> | null = null; // key -> last used (ms)
  private sizes = new Map<string, number>();
  private total = 0;
  private memory = new Map<string, LyricsCacheEntry>();
  private promoted = new Set<string>();
  private pending = new Map<string, LyricsCacheEntry>();
  currentKey = "";

  constructor(
    private readonly storage: StorageLike | null,
    private readonly now: () => number,
    private readonly budget: CacheBudget = { entries: MAX_ENTRIES, chars: MAX_CHARS },
  ) {}

  // --- reading -------------------------------------------------------------
  get(key: string): LyricsCacheEntry | null {
    const now = this.now();
    let entry = this.memory.get(key) ?? this.readStored(key) ?? this.pending.get(key) ?? null;
    if (entry && entry.exp > 0 && now >= entry.exp) {
      this.remove(key);
      entry = null;
    }
    return entry;
  }

  private readStored(key: string): LyricsCacheEntry | null {
    const text = this.read(ENTRY_PREFIX + key);
    if (text === null) return null;
    try {
      const v = JSON.parse(text);
      if (validEntry(v)) return v;
    } catch {
      // unreadable: dropped below
    }
    this.dropStored(key);
    return null;
  }

  // The stored copy only: a pending or in-memory entry of the key stays.
  private dropStored(key: string): void {
    const index = this.loadIndex();
    index.delete(key);
    this.setSize(key, 0);
    try {
      this.storage?.removeItem(ENTRY_PREFIX + key);
    } catch {
      // ignored: storage errors never reach the caller
    }
    this.saveIndex();
  }

  // Marks a key used; the index is written at most once a minute per key.
  touch(key: string): void {
    const index = this.loadIndex();
    const last = index.get(key);
    if (last === undefined) return;
    const now = this.now();
    if (now - last < TOUCH_INTERVAL_MS) return;
    index.set(key, now);
    this.saveIndex();
  }

  // --- promotion -----------------------------------------------------------
  setCurrent(key: string): void {
    if (this.currentKey && this.currentKey !== key && !this.promoted.has(this.currentKey)) {
      this.pending.delete(this.currentKey); // it did not stay long enough
    }
    this.currentKey = key;
  }

  promote(key: string): void {
    this.promoted.add(key);
    const entry = this.pending.get(key);
    if (entry) {
      this.pending.delete(key);
      this.store(key, entry);
    }
  }

  // --- writing -------------------------------------------------------------
  store(key: string, input: LyricsCacheEntry): void {
    let entry = input;
    if (entry.state.status === "none") {
      this.memory.set(key, entry); // never reaches storage
      return;
    }
    const old = this.memory.get(key) ?? this.readStored(key) ?? this.pending.get(key);
    if (
      entry.state.status === "ready" &&
      !entry.state.translated &&
      old?.state.status === "ready" &&
      old.state.translated &&
      old.state.lines.length === entry.state.lines.length
    ) {
      const { translated, sourceLang, isForeign } = old.state;
      entry = { ...entry, state: { ...entry.state, translated, sourceLang, isForeign } };
    }
    const index = this.loadIndex();
    if (!this.promoted.has(key) && !index.has(key)) {
      if (key === this.currentKey) this.pending.set(key, entry);
      return;
    }
    this.memory.set(key, entry);
    const storageKey = ENTRY_PREFIX + key;
    const text = JSON.stringify(entry);
    let written = false;
    for (let attempt = 0; attempt < FULL_STORAGE_ATTEMPTS; attempt++) {
      if (this.write(storageKey, text)) {
        written = true;
        break;
      }
      if (!this.evictOldest(key)) break;
    }
    if (!written) {
      this.saveIndex(); // the evictions stand; the entry is not indexed
      return;
    }
    index.set(key, this.now());
    this.setSize(key, storageKey.length + text.length);
    this.evictToBudget(key);
    this.saveIndex();
  }

  remove(key: string): void {
    this.memory.delete(key);
    this.pending.delete(key);
    this.index?.delete(key);
    this.setSize(key, 0);
    try {
      this.storage?.removeItem(ENTRY_PREFIX + key);
    } catch {
      // ignored: storage errors never reach the caller
    }
  }

  // Frees the least recently used stored entry (for another key's write).
  reclaim(): boolean {
    const freed = this.evictOldest("");
    if (freed) this.saveIndex();
    return freed;
  }

  get storedChars(): number {
    this.loadIndex();
    return this.total;
  }

  get storedKeys(): string[] {
    return [...this.loadIndex().keys()];
  }

  // --- the index -------------------------------------------------------------
  loadIndex(): Map<string, number> {
    if (this.index) return this.index;
    const index = new Map<string, number>();
    this.index = index;
    const now = this.now();
    try {
      const raw = JSON.parse(this.read(INDEX_KEY) ?? "[]");
      if (Array.isArray(raw)) {
        for (const p of raw) {
          if (Array.isArray(p) && typeof p[0] === "string" && typeof p[1] === "number") index.set(p[0], p[1]);
        }
      }
    } catch {
      // an unreadable index is rebuilt from the stored entries
    }
    const stored = new Set<string>();
    for (const storageKey of this.storageKeys()) {
      if (!storageKey.startsWith(ENTRY_PREFIX)) continue;
      const key = storageKey.slice(ENTRY_PREFIX.length);
      const text = this.read(storageKey);
      if (text === null) continue;
      if (text.includes('"status":"none"')) {
        try {
          this.storage?.removeItem(storageKey);
        } catch {
          // ignored
        }
        continue;
      }
      stored.add(key);
      this.setSize(key, storageKey.length + text.length);
      if (!index.has(key)) index.set(key, now);
    }
    for (const key of [...index.keys()]) if (!stored.has(key)) index.delete(key);
    try {
      this.storage?.removeItem(OLD_INDEX_KEY);
    } catch {
      // ignored
    }
    this.evictToBudget("");
    this.saveIndex();
    return index;
  }

  // A lost index write costs nothing: the next load rebuilds it from the entries.
  private saveIndex(): void {
    if (this.index) this.write(INDEX_KEY, JSON.stringify([...this.index]));
  }

  private evictToBudget(keep: string): void {
    const index = this.index!;
    while (index.size > this.budget.entries || this.total > this.budget.chars) {
      if (!this.evictOldest(keep)) break;
    }
  }

  // Removes the least recently used indexed entry other than `keep`.
  private evictOldest(keep: string): boolean {
    const index = this.loadIndex();
    let oldest: string | null = null;
    let at = Infinity;
    for (const [k, t] of index) {
      if (k !== keep && t < at) {
        oldest = k;
        at = t;
      }
    }
    if (oldest === null) return false;
    this.remove(oldest);
    return true;
  }

  private setSize(key: string, size: number): void {
    this.total += size - (this.sizes.get(key) ?? 0);
    if (size > 0) this.sizes.set(key, size);
    else this.sizes.delete(key);
  }

  private storageKeys(): string[] {
    const keys: string[] = [];
    try {
      if (!this.storage) return keys;
      for (let i = 0; i < this.storage.length; i++) {
        const k = this.storage.key(i);
        if (k !== null) keys.push(k);
      }
    } catch {
      // ignored
    }
    return keys;
  }

  private read(key: string): string | null {
    try {
      return this.storage?.getItem(key) ?? null;
    } catch {
      return null;
    }
  }

  private write(key: string, value: string): boolean {
    try {
      if (!this.storage) return false;
      this.storage.setItem(key, value);
      return true;
    } catch {
      return false;
    }
  }
}
