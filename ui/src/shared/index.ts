// What every feature of the page may use: the tarnel's shape vocabulary
// (sizes, springs, fades, morphing container), the liquid-glass look and
// the feedback sounds. Imports only the bridge and settings, never a feature.
export * from "./sizes";
export { shapeFills, GLASS_FLOOR, FROSTED_TINT, type ShapeFills } from "./shapeFills";
export { MorphContent, MorphContext, ShoulderCorners, GooeyFilter, morphShift } from "./shapes";
export type { MorphContentProps, MorphContextValue, MorphRecord } from "./shapes";
export { LiquidGlassLayer } from "./LiquidGlassLayer";
export { GlassButton, trackPointerGlow, GLASS_PRESS_SPRING, GLASS_HOVER_SCALE, GLASS_TAP_SCALE } from "./GlassButton";
export type { GlassButtonProps } from "./GlassButton";
export { buildDisplacementMap, addRefractionFilter, type GlassMapSize } from "./refraction";
export { LIQUID_GLASS_CSS, GLASS_THEME_CSS, FROSTED_THEME_CSS } from "./glassCss";
export {
  playSound,
  preloadSounds,
  setSoundsEnabled,
  stopSound,
  SOUND_URLS,
  SOUND_GAIN,
  SOUND_MIN_INTERVAL_MS,
  EXCLUSIVE_SOUNDS,
  type SoundName,
} from "./sounds";
export { NO_MEDIA_TITLE, isMediaPresent } from "./media";
export { default as chargingSoundUrl } from "../assets/sounds/charging.wav";
export { useFirstFrameMark } from "./firstFrame";
export { useSoundsOnceSettled } from "./soundsOnceSettled";
export { useChangedState } from "./changedState";
export { webServices, type WebServices } from "./webServices";
export { fetchBoundedJson, fetchBoundedText, TOO_LARGE_MESSAGE, type BoundedFetchOptions } from "./boundedFetch";
export { pageStorage, registerStorageReclaimer, writeLocal, type StorageLike, type StorageReclaimer } from "./localStore";
export { TipLayer, TIP_BACKING, TIP_DELAY_MS } from "./tips";
export { lookUpFace, type TextFace } from "./fontFaces";
export { useStepsAfterFirstFrame } from "./afterFirstFrame";
export { lazyView, type LazyView } from "./lazyView";
