// The lyrics of the current track for the views: cached, searched or
// loading, retried while the translation is missing, and the playing line.
import { useEffect, useRef, useState } from "react";
import { pageStorage, registerStorageReclaimer, webServices } from "../../shared";
import { LyricsCache } from "./cache";
import { LyricsEngine, type LyricsDeps } from "./engine";
import { httpRequest } from "./http";
import { findActiveLine, lyricsKey, type LyricLine } from "./lrc";
import { EMPTY_LYRICS, LOADING_LYRICS, displayedState, needsTranslation, type LyricsState } from "./state";

export const PROMOTION_DELAY_MS = 10_000;
export const MAX_RETRIES_PER_KEY = 3;
export const MAX_RETRY_DELAY_MS = 600_000;
export const RETRY_SLACK_MS = 1500;
const ACTIVE_LINE_POLL_MS = 100;

export const BROWSER_LYRICS_DEPS: LyricsDeps = {
  http: httpRequest,
  hosts: async () => {
    const s = await webServices();
    return {
      lyrics: s?.lyrics ?? "https://lrclib.net",
      translation: s?.translation ?? "https://translate.googleapis.com",
    };
  },
  now: () => Date.now(),
  sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  online: () => typeof navigator === "undefined" || navigator.onLine !== false,
};

let pageEngine: LyricsEngine | null = null;

// The page's one engine (its cache gives room to other keys' writes).
export function lyricsEngine(): LyricsEngine {
  if (!pageEngine) {
    const cache = new LyricsCache(pageStorage(), () => Date.now());
    registerStorageReclaimer(() => cache.reclaim());
    pageEngine = new LyricsEngine(cache, BROWSER_LYRICS_DEPS);
  }
  return pageEngine;
}

// Replaces the page's engine (tests).
export function setLyricsEngine(engine: LyricsEngine | null): void {
  pageEngine = engine;
}

export interface LyricsTrack {
  title: string;
  artist: string;
  durationSecs: number;
}

export function useLyrics(track: LyricsTrack, engine: LyricsEngine = lyricsEngine()): LyricsState {
  const key = lyricsKey(track);
  const [state, setState] = useState<LyricsState>(EMPTY_LYRICS);
  const trackRef = useRef(track);
  trackRef.current = track;
  const [onlineTick, setOnlineTick] = useState(0);

  useEffect(() => {
    const again = () => setOnlineTick((n) => n + 1);
    window.addEventListener("online", again);
    return () => window.removeEventListener("online", again);
  }, []);

  // promotion: a key that stays current for 10 s may be stored
  useEffect(() => {
    engine.cache.setCurrent(key);
    if (!key) return;
    const t = setTimeout(() => engine.cache.promote(key), PROMOTION_DELAY_MS);
    return () => clearTimeout(t);
  }, [engine, key]);

  useEffect(() => {
    if (!key) {
      setState(EMPTY_LYRICS);
      return;
    }
    let gone = false;
    let retries = 0;
    let retryTimer: ReturnType<typeof setTimeout> | null = null;
    const deps = BROWSER_LYRICS_DEPS;
    const show = (s: LyricsState) => {
      if (!gone) setState(displayedState(s));
    };
    const scheduleRetry = (trRetryAt: number) => {
      if (!deps.online() || retries >= MAX_RETRIES_PER_KEY) return;
      const delay = Math.max(trRetryAt, engine.backoff.blockedUntil) - Date.now();
      if (delay > MAX_RETRY_DELAY_MS) return;
      retryTimer = setTimeout(() => {
        retries += 1;
        lookup();
      }, Math.max(delay, 0) + RETRY_SLACK_MS);
    };
    const lookup = () => {
      if (gone) return;
      const now = Date.now();
      const cached = engine.cache.get(key);
      const wantsAttempt =
        cached !== null &&
        needsTranslation(cached.state) &&
        deps.online() &&
        now >= cached.trRetryAt &&
        now >= engine.backoff.blockedUntil;
      if (cached && !wantsAttempt && !engine.running(key)) {
        engine.cache.touch(key);
        show(cached.state);
        if (needsTranslation(cached.state)) scheduleRetry(cached.trRetryAt);
        return;
      }
      show(cached ? cached.state : LOADING_LYRICS);
      const t = trackRef.current;
      void engine.run({ key, title: t.title, artist: t.artist, durationSecs: t.durationSecs }, show).then((final) => {
        if (gone) return;
        show(final);
        if (needsTranslation(final)) scheduleRetry(engine.cache.get(key)?.trRetryAt ?? 0);
      });
    };
    lookup();
    return () => {
      gone = true;
      if (retryTimer) clearTimeout(retryTimer);
    };
  }, [engine, key, onlineTick]);

  return key ? state : EMPTY_LYRICS;
}

// The line that plays, polled every 100 ms while active; -1 when none.
export function useActiveLyricLine(getPosition: () => number, lines: readonly LyricLine[], active: boolean): number {
  const [index, setIndex] = useState(-1);
  useEffect(() => {
    if (!active || lines.length === 0) {
      setIndex(-1);
      return;
    }
    const tick = () => setIndex(findActiveLine(lines, getPosition()));
    tick();
    const t = setInterval(tick, ACTIVE_LINE_POLL_MS);
    return () => clearInterval(t);
  }, [getPosition, lines, active]);
  return index;
}
