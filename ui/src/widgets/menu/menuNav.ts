// The quick menu's navigation rules, kept pure so the panel only wires them
// to keys, clicks and drags.
import type { MenuView } from "../../shared";

// Views a horizontal drag walks through; home and locate stay out of it.
export const MENU_DRAG_ORDER: readonly MenuView[] = ["prayer", "calendar", "stopwatch", "notes", "wifi", "bluetooth"];

// A lit tile's glyph: each tone darkened just enough to read 3:1 on the lit
// tile's light grey down to where the glyph ends.
export const MENU_TILE_TONES = { blue: "#0A7DF2", orange: "#B37007", red: "#E93F35" } as const;
export type MenuTileTone = keyof typeof MENU_TILE_TONES;

// Where a background click goes back to.
export function menuBackTarget(view: MenuView): MenuView {
  return view === "locate" ? "prayer" : "home";
}

// What Escape does: close the menu from home, else step back.
export function escapeTarget(view: MenuView): MenuView | "close" {
  if (view === "home") return "close";
  return view === "locate" ? "prayer" : "home";
}

export const VIEW_DRAG_MIN_PX = 60;
export const VIEW_FLICK_MIN_PX = 25;
export const VIEW_FLICK_SPEED = 500; // px/s
export const VIEW_DRAG_MARK_PX = 8; // movement that makes the gesture a drag

export function isDraggableView(view: MenuView): boolean {
  return MENU_DRAG_ORDER.includes(view);
}

// The view a released drag leads to: dragging left opens the next view,
// right the previous one; null when it was too short or hit an end.
export function dragTarget(view: MenuView, offset: number, velocity: number): MenuView | null {
  const i = MENU_DRAG_ORDER.indexOf(view);
  if (i < 0) return null;
  const d = Math.abs(offset);
  const far = d > VIEW_DRAG_MIN_PX || (d > VIEW_FLICK_MIN_PX && Math.abs(velocity) > VIEW_FLICK_SPEED);
  if (!far) return null;
  const next = offset < 0 ? i + 1 : i - 1;
  return MENU_DRAG_ORDER[next] ?? null;
}

export const TILE_ELASTIC_MAX_PX = 10;
export const TILE_ELASTIC_SCALE_PX = 26;
export const TILE_DRAG_MARK_PX = 5;

// How far a pressed tile follows the pointer: along the pointer's direction,
// easing towards 10 px however far the pointer goes.
export function elasticOffset(dx: number, dy: number): { x: number; y: number } {
  const d = Math.hypot(dx, dy);
  if (d === 0) return { x: 0, y: 0 };
  const len = TILE_ELASTIC_MAX_PX * (1 - Math.exp(-d / TILE_ELASTIC_SCALE_PX));
  return { x: (dx / d) * len, y: (dy / d) * len };
}

const CONTROL_SELECTOR = 'button, a, input, textarea, select, label, [role="switch"], [role="button"]';

// A background click is one that lands on no control and ends no text selection.
export function isBackgroundClick(target: EventTarget | null, selection: string): boolean {
  if (selection.length > 0) return false;
  if (!(target instanceof Element)) return true;
  return target.closest(CONTROL_SELECTOR) === null;
}
