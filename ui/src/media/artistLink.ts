// Where a click on the artist's name leads: the video site's channel search
// for YouTube (without the "- Topic" of its auto-made channels), else the
// music app's own search.
import type { MediaSite } from "./mediaSource";
import { UNKNOWN_ARTIST } from "./trackModel";

export const VIDEO_SEARCH_BASE = "https://www.youtube.com/results";
const CHANNELS_ONLY = "EgIQAg%3D%3D";

export function artistLink(site: MediaSite, artist: string): string | null {
  if (site === "youtube") {
    const name = artist.replace(/\s*-\s*topic\s*$/i, "").trim();
    if (!name || name === UNKNOWN_ARTIST) return null;
    return `${VIDEO_SEARCH_BASE}?search_query=${encodeURIComponent(name)}&sp=${CHANNELS_ONLY}`;
  }
  return `spotify:search:${encodeURIComponent(artist)}`;
}
