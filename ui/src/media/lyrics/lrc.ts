// Synced lyrics as text: LRC parsing, the track's cache key, the cleaned
// search terms, and the line that is playing.

export interface LyricLine {
  time: number; // seconds
  text: string;
}

const TAG = /\[(\d{1,2}):(\d{2})(?:[.:](\d{1,3}))?\]/g;

export function parseLrc(lrc: string): LyricLine[] {
  const out: LyricLine[] = [];
  for (const line of lrc.split(/\r?\n/)) {
    const tags = [...line.matchAll(TAG)];
    if (tags.length === 0) continue;
    const text = line.replace(TAG, "").trim();
    for (const [, m, s, frac] of tags) {
      const thousandths = frac ? Number(frac.padEnd(3, "0")) / 1000 : 0;
      out.push({ time: Number(m) * 60 + Number(s) + thousandths, text });
    }
  }
  return out.sort((a, b) => a.time - b.time); // stable
}

export function lyricsKey(track: { title: string; artist: string }): string {
  const title = track.title.trim();
  if (!title) return "";
  return `${title}::${track.artist.trim()}`.toLowerCase();
}

const NOTE_IN_BRACKETS = /\s*[([][^)\]]*(?:remaster|live|version|edit|mono|stereo|feat|ft\.|with)[^)\]]*[)\]]/gi;
const NOTE_AFTER_DASH = /\s+-\s+[^-]*?(?:remaster|version|edit|live|mono|single)[\s\S]*$/i;

// "Song (2011 Remaster)" and "Song - Live at X" are searched as "Song".
export function cleanLyricsTitle(title: string): string {
  return title.replace(NOTE_IN_BRACKETS, "").replace(NOTE_AFTER_DASH, "").trim();
}

// The first name of a credit such as "A, B & C" or "A feat. B".
export function primaryArtist(artist: string): string {
  return artist.split(/•|,|&|\s+feat\.?\s+|\s+x\s+/i)[0].trim();
}

export const ACTIVE_LINE_LEAD_SECS = 0.25;

// Index of the last line whose time is at most the position plus the lead; -1 before the first.
export function findActiveLine(lines: readonly LyricLine[], position: number): number {
  const t = position + ACTIVE_LINE_LEAD_SECS;
  let lo = 0;
  let hi = lines.length - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (lines[mid].time <= t) {
      found = mid;
      lo = mid + 1;
    } else hi = mid - 1;
  }
  return found;
}
