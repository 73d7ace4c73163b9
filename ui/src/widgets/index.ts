// Web widgets and analytics at rest: the page's side of the usage heartbeat,
// and what the frame knows of the quick menu before it opens (its places,
// its order, the faces and glass maps it will need). The menu itself, with
// its notes, calendar and prayer times, is ./views: a chunk of its own that
// the frame fetches after its first frame.
export * from "./tracking";
export * from "./menu/places";
export { MENU_DRAG_ORDER, MENU_TILE_TONES, menuBackTarget } from "./menu/menuNav";
export { MENU_TEXT_FACES } from "./menu/textFaces";
export { MENU_GLASS_MAPS } from "./menu/glassMaps";
export type { MenuPanelProps, MenuTheme } from "./menu/MenuPanel";
