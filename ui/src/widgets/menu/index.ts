export { MenuPanel, type MenuPanelProps, type MenuTheme } from "./MenuPanel";
export { MenuHome } from "./MenuHome";
export { MenuTile } from "./MenuTile";
export { NotesView } from "./NotesView";
export { ViewHeader } from "./ViewHeader";
export { useNow } from "./useNow";
export { MENU_DRAG_ORDER, MENU_TILE_TONES, menuBackTarget } from "./menuNav";
export {
  EMPTY_MENU_PLACES,
  NO_RADIOS,
  type MenuPlaces,
  type MenuStatus,
  type MenuRadios,
  type MenuVolume,
  type MenuTrackCard,
  type MenuPrayerProps,
  type MenuLocateProps,
} from "./places";
export { MENU_TEXT_FACES } from "./textFaces";
export { MENU_GLASS_MAPS } from "./glassMaps";
