// The sizes and weights of the quick menu's texts on its home view and its
// calendar (the menu's own font stack): looked up once after start, so that
// the first open does not wait on the font lookups. A face missing here is
// only looked up at that open (the menu's page test lists what the views use).
import type { TextFace } from "../../shared";

export const MENU_TEXT_FACES: readonly TextFace[] = [
  // home
  { size: 13, weight: 600, tabular: true },
  { size: 12, weight: 500 },
  { size: 11, weight: 400 },
  { size: 10.5, weight: 400, tabular: true },
  { size: 8.5, weight: 800, svg: true },
  { size: 16, weight: 400 },
  // a tile's label, under the pointer
  { size: 11, weight: 600 },
  // calendar
  { size: 11, weight: 700 },
  { size: 10.5, weight: 400 },
  { size: 9.5, weight: 600 },
  { size: 11, weight: 800 },
  { size: 11.5, weight: 600 },
  { size: 12, weight: 800 },
  { size: 40, weight: 700 },
];
