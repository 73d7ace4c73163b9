// The tarnel window's page and the look shared with the other features.
export { TarnelRoot } from "./TarnelRoot";
export { Tarnel, type TarnelProps } from "./Tarnel";
export * from "./sizes";
export { MorphContent, MorphContext, ShoulderCorners, GooeyFilter, morphShift } from "./shapes";
export type { MorphContentProps, MorphContextValue, MorphRecord } from "./shapes";
export { LiquidGlassLayer } from "./LiquidGlassLayer";
export { GlassButton, trackPointerGlow, GLASS_PRESS_SPRING, GLASS_HOVER_SCALE, GLASS_TAP_SCALE } from "./GlassButton";
export type { GlassButtonProps } from "./GlassButton";
export { buildDisplacementMap, addRefractionFilter } from "./refraction";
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
export { useBackendEvent } from "./useBackendEvent";
export { NO_MEDIA_TITLE, isMediaPresent } from "./geometry";
export { default as chargingSoundUrl } from "../assets/sounds/charging.wav";
