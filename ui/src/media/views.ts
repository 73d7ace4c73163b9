// The player, its card in the quick menu, the spectrum and the music volume
// notice: the frame fetches this module after its first frame, so that its
// first frame waits for none of it. Importing it runs nothing.
export { MediaPlayer, type MediaPlayerProps } from "./MediaPlayer";
export { MenuMediaCard, type MenuMediaCardProps } from "./MenuMediaCard";
export { SpectrumBars } from "./SpectrumBars";
export { MusicVolumeHud } from "./MusicVolumeHud";
