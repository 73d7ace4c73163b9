// The glass surfaces of the quick menu's home view that take an edge
// refraction map (width, height and corner radius in px, as the glass layer
// reads them): made once after start, so that the first open does not stop
// to compute them (36-104 ms here) in the middle of its growth. A size
// missing here is only made at that open (the menu's page test lists what
// the home view uses).
import type { GlassMapSize } from "../../shared";

export const MENU_GLASS_MAPS: readonly GlassMapSize[] = [
  { w: 352, h: 128, r: 28 },
  { w: 50, h: 50, r: 25 },
  { w: 46, h: 108, r: 23 },
];
