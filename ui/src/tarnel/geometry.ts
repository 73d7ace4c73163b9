// Geometry of the tarnel frame: the shape's size, radii and transform for a
// given state, and what the native side is told (window height, reserved
// strip, hit rectangles). Pure functions so every form can be checked
// without a browser.
import type { MenuTheme, TarnelStyle } from "../settings";
import { compactWidth as baseCompactWidth, isMediaPresent, type Size, type TarnelMode } from "../shared";

export type { TarnelStyle };

export interface Offsets {
  w: number;
  h: number;
}

export type ActiveWidget = "idle" | "spotify" | "timer";

// What the root's widget choice becomes on a media status report.
export function nextActiveWidget(current: ActiveWidget, title: unknown): ActiveWidget {
  const present = typeof title === "string" && isMediaPresent(title);
  if (present) return current === "timer" ? "timer" : "spotify";
  return current === "spotify" ? "idle" : current;
}

export function normalStyle(style: unknown): TarnelStyle {
  return style === "notch" || style === "tab" ? style : "pill";
}

// Distance of the shape from the window's top edge.
export function frameTop(style: TarnelStyle, pillTop: number): number {
  return style === "pill" ? Math.max(0, 6 + (pillTop || 0)) : 0;
}

// Size of the concave corners that join notch and tab to the screen edge.
export function shoulderSize(style: TarnelStyle, shoulder: number): number {
  if (style === "notch") return shoulder;
  if (style === "tab") return 8;
  return 0;
}

export function isMiniForm(opts: {
  behindish: boolean;
  compactHud: boolean;
  mode: TarnelMode;
  pausedIdle: boolean;
}): boolean {
  if (opts.behindish) return true;
  if (opts.compactHud) return false;
  return opts.mode === "idle" || (opts.mode === "music" && opts.pausedIdle);
}

export function bubbleSize(offsets: Offsets): number {
  return Math.max(20, 38 + offsets.h);
}

export function lyricExtra(ticker: boolean, wanted: number, offsetW: number): number {
  if (!ticker) return 0;
  const base = 180 + offsetW;
  return Math.min(Math.max(0, wanted - base), Math.max(0, 420 - base));
}

export function compactWidthOf(opts: {
  hudWidth: number | null; // width of a compact heads-up, when one shows
  mode: TarnelMode;
  mini: boolean;
  lyricsMode: boolean;
  offsets: Offsets;
  lyricExtra: number;
}): number {
  const w =
    opts.hudWidth != null
      ? opts.hudWidth + opts.offsets.w
      : baseCompactWidth(opts.mode, opts.mini, opts.lyricsMode) + opts.offsets.w + opts.lyricExtra;
  return Math.max(36, w);
}

export function compactHeightOf(mini: boolean, offsets: Offsets): number {
  return Math.max(20, (mini ? 30 : 38) + offsets.h);
}

export interface ShapeInput {
  style: TarnelStyle;
  big: boolean;
  expanded: Size;
  compactWidth: number;
  compactHeight: number;
  smallPill: boolean;
  expandedHudHeight: number | null; // height of the expanded heads-up while one shows
  mode: TarnelMode;
  pressed: boolean;
  behindish: boolean;
  clickBounce: boolean;
  wiggling: boolean;
  squeezeLift: number;
  squeezeNarrow: number;
  squeezing: boolean;
}

export interface ShapeTarget {
  width: number;
  height: number;
  topRadius: number;
  bottomRadius: number;
  scale: number;
  scaleX: number;
  scaleY: number;
  y: number;
}

export function shapeTarget(s: ShapeInput): ShapeTarget {
  const h = s.compactHeight + s.squeezeLift;
  const hud = s.expandedHudHeight != null;
  const small = s.smallPill || hud;
  const half = (hud ? (s.expandedHudHeight as number) : 56) / 2;
  let bottom: number;
  if (s.style === "tab" && !hud) bottom = s.big ? 20 : Math.min(12, h / 2);
  else if (s.style !== "pill") bottom = s.big ? (small ? half : 34) : Math.min(18, h / 2);
  else bottom = s.big ? (small ? half : 40) : h / 2;

  const bouncing = (s.clickBounce || (s.pressed && s.mode !== "paste" && !s.behindish)) && !s.big;
  const scale = s.big ? (s.pressed && s.mode !== "paste" ? 0.988 : 1) : bouncing ? 1.1 : 1;
  let y = 0;
  if (s.style === "pill") {
    if (s.squeezing) y = -s.squeezeLift;
    else if (bouncing) y = -(h * 0.1) / 2;
  }
  return {
    width: s.big ? s.expanded.w : Math.max(30, s.compactWidth - s.squeezeNarrow),
    height: s.big ? s.expanded.h : h,
    topRadius: s.style === "pill" ? bottom : 0,
    bottomRadius: bottom,
    scale,
    scaleX: s.wiggling ? 1.06 : 1,
    scaleY: s.wiggling ? 1.12 : 1,
    y,
  };
}

// The largest height offset of the style; the collapsed window keeps room
// for it so switching between compact and mini never clips the shape.
export function heightReserveOffset(compactH: number, miniH: number): number {
  return Math.max(0, compactH, miniH);
}

export function windowHeight(big: boolean, expandedH: number, top: number, u: number): number {
  const extra = Math.max(0, top - 6) + (big ? 0 : u + 3);
  return (big ? expandedH + 24 : 60) + extra;
}

export function reserveHeight(top: number, compactH: number, miniH: number): number {
  return Math.ceil(top + Math.max(38 + compactH, 30 + miniH) + 6);
}

export type Rect = [number, number, number, number];

// The content layer's box grown by 2 px on each side; none when empty.
export function rectFromBox(box: { left: number; top: number; width: number; height: number }): Rect | null {
  if (!(box.width > 0 && box.height > 0)) return null;
  return [
    Math.round(box.left) - 2,
    Math.round(box.top) - 2,
    Math.round(box.width) + 4,
    Math.round(box.height) + 4,
  ];
}

// What the frame takes for a backdrop nobody can see (the report `null`: no
// screen to read, as on a Wayland session whose compositor lends none) or
// has not measured yet: bright, so that the shape takes its readable fill
// rather than let a white window show through white text.
export const UNKNOWN_BACKDROP_DARKNESS = 0;

// Darkness behind the shape from a backdrop report: 0..1.
export function backdropDarkness(payload: unknown): number {
  if (payload === null || payload === undefined) return UNKNOWN_BACKDROP_DARKNESS;
  const v = Number(payload);
  if (!Number.isFinite(v)) return UNKNOWN_BACKDROP_DARKNESS;
  return Math.min(1, Math.max(0, v));
}

export function outlineColor(darkness: number): string {
  return `rgba(150, 152, 160, ${(darkness * 0.34).toFixed(3)})`;
}

export type ShapeFill = "black" | "glass" | "frosted";

/**
 * The shape's fill. The quick menu takes the theme's look, the expanded
 * player glass only in the glass theme, and the file panel glass in every
 * theme but full black, which the setting promises for the file menu too
 * (a translucent panel let a bright window's text show through its tiles).
 */
export function shapeFill(s: {
  mode: TarnelMode;
  big: boolean;
  smallPill: boolean;
  behind: boolean;
  theme: MenuTheme;
  fileView: string;
}): ShapeFill {
  if (s.mode === "menu" && !s.smallPill && s.theme !== "black") return s.theme;
  if (s.mode === "file" && s.big && s.fileView === "menu" && s.theme !== "black") return "glass";
  if (s.mode === "music" && s.big && !s.behind && !s.smallPill && s.theme === "glass") return "glass";
  return "black";
}
