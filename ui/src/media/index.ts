// Media and audio on the page at rest: the track model, the media stores and
// the lyrics' state. The player, its menu card, the spectrum and the music
// volume notice are ./views, which the frame fetches after its first frame.
export { useTrackModel, type TrackModelHook } from "./useTrackModel";
export { EMPTY_MEDIA_TRACK, positionAt, type MediaTrack } from "./trackModel";
export { useMediaSource, siteOfMedia, type MediaSource, type MediaSite } from "./mediaSource";
export { useSecondaryMedia, type SecondaryMedia } from "./secondaryMedia";
export { setSkipDirection, skipDirection } from "./skipDirection";
export { usePlaybackPosition } from "./usePlaybackPosition";
export { SiteLogo } from "./SiteLogo";
export { formatClock, clampNumber } from "./format";
export { useLyrics, useActiveLyricLine } from "./lyrics/useLyrics";
export { EMPTY_LYRICS, type LyricsState } from "./lyrics/state";
export { useAlbumPalette } from "./useAlbumPalette";
export { DEFAULT_PALETTE } from "./palette";
export { useMusicVolume, type MusicVolume } from "./useMusicVolume";
export type { MediaPlayerProps } from "./MediaPlayer";
