// The track model: turns the media loop's reports (about every 400 ms) into
// a track whose position moves smoothly and that answers the user's own play
// and seek at once. Pure functions over one record, so every rule can be run
// with a chosen clock; useTrackModel holds the record and the listener.
import { isMediaPresent } from "../shared";

export const JUMP_THRESHOLD_SECS = 1.5;
export const BLEND_FACTOR = 0.3;
export const SEEK_HOLD_MS = 2500;
export const TOGGLE_HOLD_MS = 900;
const MOVED_EPSILON_SECS = 0.05;
export const UNKNOWN_ARTIST = "Unknown Artist";

export interface MediaTrack {
  title: string; // empty when nothing plays
  artist: string;
  albumArt: string; // data URL or empty
  isPlaying: boolean;
  positionSecs: number;
  durationSecs: number;
  progress: number; // 0..100
  syncedAt: number | null; // ms since the epoch at which positionSecs held
}

export const EMPTY_MEDIA_TRACK: MediaTrack = {
  title: "",
  artist: "",
  albumArt: "",
  isPlaying: false,
  positionSecs: 0,
  durationSecs: 0,
  progress: 0,
  syncedAt: null,
};

export interface TrackSync {
  key: string; // title + "::" + artist
  position: number;
  at: number;
  playing: boolean;
  lastReported: number | null;
  duration: number;
}

export interface TrackModel {
  sync: TrackSync;
  toggleHoldUntil: number; // the page's own play toggle wins until then
  seekHoldUntil: number; // a fresh seek is not undone by stale reports until then
  art: string; // the last album art taken, for the same key
  track: MediaTrack;
}

export function newTrackModel(now: number): TrackModel {
  return {
    sync: { key: "", position: 0, at: now, playing: false, lastReported: null, duration: 0 },
    toggleHoldUntil: 0,
    seekHoldUntil: 0,
    art: "",
    track: EMPTY_MEDIA_TRACK,
  };
}

// The `spotify-status-update` payload; anything may be missing or mistyped.
export interface MediaStatusPayload {
  title?: unknown;
  artist?: unknown;
  is_playing?: unknown;
  album_art?: unknown;
  position_secs?: unknown;
  duration_secs?: unknown;
}

const text = (v: unknown) => (typeof v === "string" ? v : "");
const finite = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

function localPosition(sync: TrackSync, now: number): number {
  return sync.playing ? sync.position + (now - sync.at) / 1000 : sync.position;
}

function clampToDuration(pos: number, duration: number): number {
  const p = duration > 0 ? Math.min(pos, duration) : pos;
  return Math.max(0, p);
}

export interface StatusResult {
  model: TrackModel;
  hasMedia: boolean;
  key: string;
  changed: boolean; // a new title or artist
}

export function applyStatus(m: TrackModel, payload: MediaStatusPayload | null, now: number): StatusResult {
  const p = payload ?? {};
  const title = text(p.title);
  const artist = text(p.artist);
  const hasMedia = isMediaPresent(title);
  const key = `${title}::${artist}`;
  const changed = key !== m.sync.key;

  let playing = p.is_playing === true;
  if (!changed && now < m.toggleHoldUntil) playing = m.sync.playing;
  const stateChanged = playing !== m.sync.playing;
  const duration = Math.max(0, finite(p.duration_secs) ?? m.sync.duration ?? 0);
  const rawReported = finite(p.position_secs);
  const reported = rawReported === null ? null : Math.max(0, rawReported);
  const local = localPosition(m.sync, now);

  let position: number;
  if (changed) position = reported ?? 0;
  else if (reported === null) position = local;
  else {
    const last = m.sync.lastReported;
    const moved = last === null || Math.abs(reported - last) > MOVED_EPSILON_SECS;
    const drift = reported - local;
    if (now < m.seekHoldUntil && Math.abs(drift) > JUMP_THRESHOLD_SECS) position = local;
    else if (Math.abs(drift) > JUMP_THRESHOLD_SECS && (moved || !playing || stateChanged)) position = reported;
    else if (playing && moved) position = local + drift * BLEND_FACTOR;
    else position = local;
  }
  position = clampToDuration(position, duration);

  const sync: TrackSync = {
    key,
    position,
    at: now,
    playing,
    lastReported: reported ?? m.sync.lastReported,
    duration,
  };
  const payloadArt = text(p.album_art);
  const art = payloadArt !== "" ? payloadArt : changed ? "" : m.art;
  const track: MediaTrack = {
    title: hasMedia ? title : "",
    artist: hasMedia ? artist || UNKNOWN_ARTIST : "",
    albumArt: art,
    isPlaying: playing,
    positionSecs: position,
    durationSecs: duration,
    // Without a length a track keeps the progress it last had; with no
    // media, or another track, the old progress is not this one's.
    progress: duration > 0 ? (position / duration) * 100 : hasMedia && !changed ? m.track.progress : 0,
    syncedAt: now,
  };
  // A paused track that reports the same again keeps its object: the views
  // do not re-render every 400 ms for nothing.
  const old = m.track;
  const same =
    !playing &&
    !old.isPlaying &&
    old.title === track.title &&
    old.artist === track.artist &&
    old.albumArt === track.albumArt &&
    old.positionSecs === track.positionSecs &&
    old.durationSecs === track.durationSecs &&
    old.progress === track.progress;
  return { model: { ...m, sync, art, track: same ? old : track }, hasMedia, key, changed };
}

// The user's play toggle: flips at once and holds against reports for 900 ms.
export function toggleLocal(m: TrackModel, now: number): TrackModel {
  const position = clampToDuration(localPosition(m.sync, now), m.sync.duration);
  const playing = !m.sync.playing;
  return {
    ...m,
    sync: { ...m.sync, position, playing, at: now },
    toggleHoldUntil: now + TOGGLE_HOLD_MS,
    track: { ...m.track, isPlaying: playing, positionSecs: position, syncedAt: now },
  };
}

// The user's seek: moves at once and holds against stale reports for 2.5 s.
export function seekLocal(m: TrackModel, secs: number, now: number): TrackModel {
  const d = m.sync.duration;
  const position = Math.max(0, d > 0 ? Math.min(secs, d) : secs);
  return {
    ...m,
    sync: { ...m.sync, position, at: now },
    seekHoldUntil: now + SEEK_HOLD_MS,
    track: {
      ...m.track,
      positionSecs: position,
      progress: d > 0 ? (position / d) * 100 : m.track.progress,
      syncedAt: now,
    },
  };
}

// Where a playing track is now, from its last sync; what every seek bar and
// the lyrics read each frame.
export function positionAt(t: MediaTrack, now: number): number {
  let p = Math.max(0, t.positionSecs);
  if (t.isPlaying && t.syncedAt !== null) p += (now - t.syncedAt) / 1000;
  return t.durationSecs > 0 ? Math.min(p, t.durationSecs) : p;
}

// --- album art fetch: at most 6 tries per track, 1 s apart --------------
export const ART_MAX_TRIES = 6;
export const ART_RETRY_MS = 1000;

export interface ArtFetch {
  key: string;
  tries: number;
  at: number;
}

// Whether to ask `media_album_art` now, and the record after asking.
export function artFetchStep(f: ArtFetch, key: string, now: number): { ask: boolean; next: ArtFetch } {
  const cur = f.key === key ? f : { key, tries: 0, at: -Infinity };
  if (cur.tries >= ART_MAX_TRIES || now - cur.at < ART_RETRY_MS) return { ask: false, next: cur };
  return { ask: true, next: { key, tries: cur.tries + 1, at: now } };
}
