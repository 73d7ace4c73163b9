// The position of a track at any moment, read through a reference and the
// position store so that a frame loop can ask for it without re-rendering.
import { useCallback, useRef } from "react";
import { livePlayback } from "./playback";
import { positionAt, type MediaTrack } from "./trackModel";

export function usePlaybackPosition(track: MediaTrack) {
  const trackRef = useRef(track);
  trackRef.current = track;
  const getPosition = useCallback(() => positionAt(livePlayback(trackRef.current), Date.now()), []);
  return { trackRef, getPosition };
}
