// Media and audio on the page: the track model and media stores, the
// player, lyrics and spectrum views, and the music volume notice.
export { useTrackModel, type TrackModelHook } from "./useTrackModel";
export { EMPTY_MEDIA_TRACK, positionAt, type MediaTrack } from "./trackModel";
export { useMediaSource, siteOfMedia, type MediaSource, type MediaSite } from "./mediaSource";
export { useSecondaryMedia, type SecondaryMedia } from "./secondaryMedia";
export { setSkipDirection, skipDirection } from "./skipDirection";
export { usePlaybackPosition } from "./usePlaybackPosition";
export { MediaPlayer, type MediaPlayerProps } from "./MediaPlayer";
export { MenuMediaCard, type MenuMediaCardProps } from "./MenuMediaCard";
export { SiteLogo } from "./SiteLogo";
export { formatClock, clampNumber } from "./format";
export { useLyrics, useActiveLyricLine } from "./lyrics/useLyrics";
export { EMPTY_LYRICS, type LyricsState } from "./lyrics/state";
export { SpectrumBars } from "./SpectrumBars";
export { useAlbumPalette } from "./useAlbumPalette";
export { DEFAULT_PALETTE } from "./palette";
export { useMusicVolume, type MusicVolume } from "./useMusicVolume";
export { MusicVolumeHud } from "./MusicVolumeHud";
