// The track model as the tarnel page runs it: one `spotify-status-update`
// listener, the local play and seek handlers, and the album-art retries for a
// track whose report came without a picture.
import { useCallback, useRef, useState } from "react";
import { invoke, useBackendEvent } from "../bridge";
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
  const [track, setTrack] = useState<MediaTrack>(model.current.track);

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
  }, []);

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
  }, []);
  const onSeek = useCallback((secs: number) => {
    model.current = seekLocal(model.current, secs, Date.now());
    setTrack(model.current.track);
  }, []);
  return { track, onTogglePlay, onSeek };
}
