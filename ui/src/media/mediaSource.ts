// What kind of source the primary session is (music or video, and the site),
// shared by every view through one page-wide store fed by one listener.
import { useEffect, useState } from "react";
import { listen } from "../bridge";

export type MediaSite = "netflix" | "youtube" | "";

export interface MediaSource {
  kind: "music" | "video";
  site: MediaSite;
}

export const DEFAULT_MEDIA_SOURCE: MediaSource = { kind: "music", site: "" };

const text = (v: unknown) => (typeof v === "string" ? v : "");

// The site of a source or secondary-session report.
export function siteOfMedia(update: { site?: unknown; app?: unknown }): MediaSite {
  const site = text(update.site);
  if (site === "netflix" || /netflix/i.test(text(update.app))) return "netflix";
  if (site === "youtube") return "youtube";
  return "";
}

// The store's next value for a `media-source-update` payload; the same
// object when nothing the views show changed.
export function nextMediaSource(current: MediaSource, payload: unknown): MediaSource {
  if (typeof payload !== "object" || payload === null) return current;
  const p = payload as Record<string, unknown>;
  if (!text(p.app)) return current; // a report without an app changes nothing
  const next: MediaSource = { kind: p.kind === "video" ? "video" : "music", site: siteOfMedia(p) };
  return next.kind === current.kind && next.site === current.site ? current : next;
}

// --- the page-wide store -------------------------------------------------
// Written only by the one `media-source-update` listener; read by every
// `useMediaSource` user (main thread of the page).
let current: MediaSource = DEFAULT_MEDIA_SOURCE;
const subscribers = new Set<(s: MediaSource) => void>();
let listening = false;

function startListening(): void {
  if (listening) return;
  listening = true;
  listen("media-source-update", (e) => {
    const next = nextMediaSource(current, e.payload);
    if (next === current) return;
    current = next;
    for (const s of subscribers) s(next);
  }).catch((err) => {
    listening = false; // a later user tries again
    console.debug("media-source-update listener failed:", err);
  });
}

export function useMediaSource(): MediaSource {
  const [source, setSource] = useState(current);
  useEffect(() => {
    startListening();
    subscribers.add(setSource);
    setSource(current);
    return () => {
      subscribers.delete(setSource);
    };
  }, []);
  return source;
}
