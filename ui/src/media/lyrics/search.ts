// Finding synced lyrics on the LRC lyrics service: an exact lookup first,
// then a free search ordered by how close each result's duration is.
import type { HttpRequest } from "./http";
import { cleanLyricsTitle, parseLrc, primaryArtist, type LyricLine } from "./lrc";

export type SearchResult = { kind: "ok"; lines: LyricLine[] } | { kind: "none" } | { kind: "error" };

interface Candidate {
  syncedLyrics?: unknown;
  duration?: unknown;
}

const synced = (c: unknown): c is Candidate & { syncedLyrics: string } =>
  typeof c === "object" && c !== null && typeof (c as Candidate).syncedLyrics === "string" && (c as Candidate).syncedLyrics !== "";

// Results with synced lyrics, the closest duration first when one is known.
export function orderCandidates(results: unknown, durationSecs: number): Candidate[] {
  if (!Array.isArray(results)) return [];
  const withLyrics = results.filter(synced);
  if (durationSecs <= 0) return withLyrics;
  const off = (c: Candidate) => Math.abs((typeof c.duration === "number" ? c.duration : Infinity) - durationSecs);
  return [...withLyrics].sort((a, b) => off(a) - off(b));
}

export async function searchLyrics(
  http: HttpRequest,
  host: string,
  title: string,
  artist: string,
  durationSecs: number,
): Promise<SearchResult> {
  const t = cleanLyricsTitle(title);
  const a = primaryArtist(artist);
  let failed = false;
  const q = new URLSearchParams({ track_name: t, artist_name: a });
  if (durationSecs > 0) q.set("duration", String(Math.round(durationSecs)));
  const exact = await http(`${host}/api/get?${q}`);
  if (!exact.ok && exact.status !== 404) failed = true;
  let candidate: Candidate | null = exact.ok && synced(exact.data) ? exact.data : null;

  if (!candidate) {
    const found = await http(`${host}/api/search?${new URLSearchParams({ q: `${t} ${a}` })}`);
    if (!found.ok && found.status !== 404) failed = true;
    if (found.ok) candidate = orderCandidates(found.data, durationSecs)[0] ?? null;
  }
  if (candidate && synced(candidate)) {
    const lines = parseLrc(candidate.syncedLyrics);
    if (lines.length > 0) return { kind: "ok", lines };
  }
  return failed ? { kind: "error" } : { kind: "none" };
}
