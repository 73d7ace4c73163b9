// The track model as the tarnel page runs it: one `spotify-status-update`
// listener, the local play and seek handlers, and the album-art retries for a
// track whose report came without a picture. Every new state goes to the
// position store; the returned track changes only when more than the
// position does, so the frame's tree does not re-render every report.
import { useCallback, useRef, useState } from "react";
import { invoke, useBackendEvent } from "../bridge";
import { sameShown, setPlayback } from "./playback";
import {
  applyStatus,
  artFetchStep,
  newTrackModel,
  seekLocal,
  toggleLocal,
  type ArtFetch,
  type MediaStatusPayload,
  type MediaTrack,
} from "./trackModel";

export interface TrackModelHook {
  track: MediaTrack;
  onTogglePlay: () => void;
  onSeek: (secs: number) => void;
}

// `onReport` receives every report's raw title (the frame's active-widget rule).
export function useTrackModel(onReport?: (title: unknown) => void): TrackModelHook {
  const model = useRef(newTrackModel(Date.now()));
  const artFetch = useRef<ArtFetch>({ key: "", tries: 0, at: -Infinity });
  const [track, setShown] = useState<MediaTrack>(model.current.track);
  const shown = useRef(track);
  const setTrack = useCallback((t: MediaTrack) => {
    setPlayback(t);
    if (sameShown(shown.current, t)) return;
    shown.current = t;
    setShown(t);
  }, []);

  const askForArt = useCallback((key: string) => {
    const { ask, next } = artFetchStep(artFetch.current, key, Date.now());
    artFetch.current = next;
    if (!ask) return;
    invoke<unknown>("media_album_art").then(
      (art) => {
        const m = model.current;
        // only for the same track, and only when no picture came meanwhile
        if (typeof art !== "string" || art === "" || m.sync.key !== key || m.art !== "") return;
        model.current = { ...m, art, track: { ...m.track, albumArt: art } };
        setTrack(model.current.track);
      },
      () => {},
    );
  }, [setTrack]);

  useBackendEvent<MediaStatusPayload | null>(
    "spotify-status-update",
    (payload) => {
      const r = applyStatus(model.current, payload, Date.now());
      model.current = r.model;
      setTrack(r.model.track);
      if (r.hasMedia && r.model.art === "") askForArt(r.key);
      onReport?.(payload?.title);
    },
    "Media event listener failed:",
  );

  const onTogglePlay = useCallback(() => {
    model.current = toggleLocal(model.current, Date.now());
    setTrack(model.current.track);
  }, [setTrack]);
  const onSeek = useCallback((secs: number) => {
    model.current = seekLocal(model.current, secs, Date.now());
    setTrack(model.current.track);
  }, [setTrack]);
  return { track, onTogglePlay, onSeek };
}
