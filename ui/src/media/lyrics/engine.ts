// The lyrics jobs: at most one per track key, page-wide. A job looks in the
// cache, else searches, publishes what it has, then translates unless
// translation is on hold, and stores every result it reaches.
import { LyricsCache } from "./cache";
import type { HttpRequest } from "./http";
import { searchLyrics } from "./search";
import { EMPTY_LYRICS, NO_LYRICS, type LyricsCacheEntry, type LyricsState } from "./state";
import { TARGET_LANGUAGE, TranslateError, TranslationBackoff, translateLines } from "./translate";

export const NONE_EXPIRY_MS = 86_400_000;

export interface LyricsHosts {
  lyrics: string;
  translation: string;
}

export interface LyricsDeps {
  http: HttpRequest;
  hosts: () => Promise<LyricsHosts>;
  now: () => number;
  sleep: (ms: number) => Promise<void>;
  online: () => boolean;
}

export interface LyricsRequest {
  key: string;
  title: string;
  artist: string;
  durationSecs: number;
}

interface Job {
  promise: Promise<LyricsState>;
  listeners: Set<(s: LyricsState) => void>;
}

export class LyricsEngine {
  readonly backoff = new TranslationBackoff();
  private jobs = new Map<string, Job>();

  constructor(
    readonly cache: LyricsCache,
    private readonly deps: LyricsDeps,
  ) {}

  running(key: string): boolean {
    return this.jobs.has(key);
  }

  // Joins the key's running job, or starts one; `onState` hears each published state.
  run(req: LyricsRequest, onState?: (s: LyricsState) => void): Promise<LyricsState> {
    let job = this.jobs.get(req.key);
    if (!job) {
      const listeners = new Set<(s: LyricsState) => void>();
      const publish = (s: LyricsState) => listeners.forEach((l) => l(s));
      const promise = this.job(req, publish).finally(() => this.jobs.delete(req.key));
      job = { promise, listeners };
      this.jobs.set(req.key, job);
    }
    if (onState) job.listeners.add(onState);
    const j = job;
    return j.promise.finally(() => onState && j.listeners.delete(onState));
  }

  private store(key: string, state: LyricsState, trRetryAt: number, exp: number): void {
    const entry: LyricsCacheEntry = { state, trRetryAt, exp };
    this.cache.store(key, entry);
  }

  private async job(req: LyricsRequest, publish: (s: LyricsState) => void): Promise<LyricsState> {
    const { deps } = this;
    const hosts = await deps.hosts();
    let state: LyricsState;
    const cached = this.cache.get(req.key);
    if (cached) state = cached.state;
    else {
      const found = deps.online()
        ? await searchLyrics(deps.http, hosts.lyrics, req.title, req.artist, req.durationSecs)
        : ({ kind: "error" } as const);
      if (found.kind === "error") return NO_LYRICS; // not cached: tried again next time
      if (found.kind === "none") {
        this.store(req.key, NO_LYRICS, 0, deps.now() + NONE_EXPIRY_MS);
        return NO_LYRICS;
      }
      state = { ...EMPTY_LYRICS, status: "ready", lines: found.lines };
      this.store(req.key, state, 0, 0);
    }
    publish(state);
    if (state.status !== "ready") return state;
    if (!deps.online() || deps.now() < this.backoff.blockedUntil) return state;

    try {
      const tr = await translateLines(
        { http: deps.http, host: hosts.translation, sleep: deps.sleep },
        state.lines.map((l) => l.text),
      );
      state = { ...state, translated: tr.lines, sourceLang: tr.lang, isForeign: tr.lang !== "" && tr.lang !== TARGET_LANGUAGE };
      this.backoff.succeeded();
      this.store(req.key, state, 0, 0);
      return state;
    } catch (err) {
      if (!deps.online()) return state;
      console.warn("[lyrics] terjemahan gagal:", err);
      const status = err instanceof TranslateError ? err.status : 0;
      this.store(req.key, state, this.backoff.failed(status, deps.now()), 0);
      return state;
    }
  }
}
