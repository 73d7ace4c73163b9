// What the lyrics views are given, and the rule for when a translation is
// still missing.
import type { LyricLine } from "./lrc";

export interface LyricsState {
  status: "idle" | "loading" | "ready" | "none";
  lines: LyricLine[];
  translated: string[] | null; // one per line
  isForeign: boolean;
  sourceLang: string;
}

export const EMPTY_LYRICS: LyricsState = { status: "idle", lines: [], translated: null, isForeign: false, sourceLang: "" };
export const LOADING_LYRICS: LyricsState = { ...EMPTY_LYRICS, status: "loading" };
export const NO_LYRICS: LyricsState = { ...EMPTY_LYRICS, status: "none" };

export interface LyricsCacheEntry {
  state: LyricsState;
  trRetryAt: number; // earliest next translation attempt, 0: any time
  exp: number; // expiry, 0: never
}

// Ready lyrics without a translation, or with too many empty translated lines.
export function needsTranslation(s: LyricsState): boolean {
  if (s.status !== "ready") return false;
  if (!s.translated) return true;
  const empty = s.translated.filter((t) => !t || !t.trim()).length;
  return empty > Math.ceil(0.3 * s.lines.length);
}

// Empty translated lines show the original text.
export function displayedState(s: LyricsState): LyricsState {
  if (!s.translated) return s;
  const translated = s.lines.map((l, i) => (s.translated![i] && s.translated![i].trim() ? s.translated![i] : l.text));
  return { ...s, translated };
}
