// System status in the page at rest: the heads-up notices' controller, the
// headset's and the charger's events, and the last known status for the
// quick menu's first open. The menu's status store, row, radio views and
// sliders and the notices' views are ./views, which the frame fetches after
// its first frame.
import { warmUpStatus } from "./lastKnown";

export * from "./types";
export { HUD_SIZES, HUD_COMPACT_WIDTHS, HUD_DURATION_MS, isCompactHud, type HudState, type HudKind } from "./hudState";
export { useHudController, type HudController } from "./useHudController";
export { useHeadsetEvents, HEADSET_BATTERY_CACHE } from "./useHeadsetEvents";
export { useChargingSound } from "./useChargingSound";
export { decodeHeadsetPicture } from "./headsetPicture";
export type { MenuStatusStore } from "./menuPlaces";

// Once per window at script load: the last known status for the first menu.
warmUpStatus();
