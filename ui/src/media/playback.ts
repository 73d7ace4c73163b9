// The position store: the latest track of the page's track model, written on
// every report (about every 400 ms) and every local play or seek. Only what
// shows the position reads it (seek bars, lyrics, jumps), so a report that
// moves nothing but the position re-renders no component.
// Written by useTrackModel only; read by the views on the page's main thread.
import type { MediaTrack } from "./trackModel";

let latest: MediaTrack | null = null;
const subscribers = new Set<() => void>();

export function setPlayback(track: MediaTrack): void {
  if (track === latest) return;
  latest = track;
  for (const fn of subscribers) fn();
}

// Calls `fn` after each new track the model stores; returns the unsubscribe.
export function onPlayback(fn: () => void): () => void {
  subscribers.add(fn);
  return () => subscribers.delete(fn);
}

// The freshest state of the track a view was rendered with: the store's when
// it holds the same track synced no earlier, else the view's own (a track
// shown in place of the model's, or a view without the model).
export function livePlayback(shown: MediaTrack): MediaTrack {
  const t = latest;
  if (!t || t === shown || t.title !== shown.title || t.artist !== shown.artist) return shown;
  return (t.syncedAt ?? -Infinity) >= (shown.syncedAt ?? -Infinity) ? t : shown;
}

// Whether two tracks show the same apart from the position: the frame's
// views re-render only when this changes.
export function sameShown(a: MediaTrack, b: MediaTrack): boolean {
  return (
    a.title === b.title &&
    a.artist === b.artist &&
    a.albumArt === b.albumArt &&
    a.isPlaying === b.isPlaying &&
    a.durationSecs === b.durationSecs
  );
}

// Forgets the stored track (tests).
export function resetPlayback(): void {
  latest = null;
}
