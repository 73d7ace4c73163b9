// The quick menu's views. What the frame knows of the menu before it opens
// (its places, order, faces and glass maps) is exported by ../index.ts.
export { MenuPanel, type MenuPanelProps, type MenuTheme } from "./MenuPanel";
export { MenuHome } from "./MenuHome";
export { MenuTile } from "./MenuTile";
export { NotesView } from "./NotesView";
export { ViewHeader } from "./ViewHeader";
export { useNow } from "./useNow";
