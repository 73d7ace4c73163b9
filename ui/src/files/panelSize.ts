import type { Size } from "../shared";

export const TILE_COLUMNS = 4;

// The file panel's size for a number of actions: the frame sizes the shape
// before the panel itself is drawn.
export function filePanelSize(actions: number): Size {
  const rows = Math.max(2, Math.ceil(actions / TILE_COLUMNS));
  return { w: 360, h: 72 + rows * 70 + (rows - 1) * 8 + 18 };
}
