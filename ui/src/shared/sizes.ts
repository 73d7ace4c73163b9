// The tarnel's shared vocabulary: base sizes, expanded sizes, mode rules,
// springs and fades. Pure data and pure functions; the frame and the views
// combine them.

export interface Size {
  w: number;
  h: number;
}

export const TARNEL_SIZES = {
  compact: { w: 128, h: 38 },
  mini: { w: 60, h: 30 },
  expanded: { w: 355, h: 188 },
  lyrics: { w: 355, h: 210 },
  lyricsMini: { w: 180, h: 38 },
} as const satisfies Record<string, Size>;

export const TIMER_EXPANDED_SIZE: Size = { w: 340, h: 80 };
export const DEFAULT_EXPANDED_SIZE: Size = { w: 310, h: 132 };
export const COMPACT_HEIGHT = TARNEL_SIZES.compact.h;

export type MenuView =
  | "home"
  | "prayer"
  | "locate"
  | "calendar"
  | "stopwatch"
  | "notes"
  | "wifi"
  | "bluetooth";

export const MENU_VIEW_SIZES: Record<MenuView, Size> = {
  home: { w: 384, h: 320 },
  prayer: { w: 394, h: 156 },
  locate: { w: 394, h: 196 },
  calendar: { w: 394, h: 212 },
  stopwatch: { w: 340, h: 156 },
  notes: { w: 372, h: 250 },
  wifi: { w: 372, h: 196 },
  bluetooth: { w: 372, h: 196 },
};

export const TARNEL_BLACK = "#050506";
export const EASE_SOFT_OUT = [0.32, 0.72, 0, 1] as const;

export interface Spring {
  type: "spring";
  stiffness: number;
  damping: number;
  mass: number;
}

const spring = (stiffness: number, damping: number, mass: number): Spring => ({
  type: "spring",
  stiffness,
  damping,
  mass,
});

// A spring that settles in about `duration` seconds.
export function springFromDuration(duration: number, mass = 0.9, dampingRatio = 0.9): Spring {
  const r = 5.5 / duration;
  const stiffness = r * r * mass;
  return spring(stiffness, 2 * dampingRatio * Math.sqrt(stiffness * mass), mass);
}

export const WIDTH_SPRING = spring(230, 24, 0.9);
export const EXPANDED_SPRING = spring(380, 29, 0.9);
export const COLLAPSED_SPRING = spring(380, 32, 0.85);
export const EXPAND_TRANSITION = {
  ...EXPANDED_SPRING,
  width: springFromDuration(0.28),
  height: { ...springFromDuration(0.22), delay: 0.06 },
};
export const BUBBLE_SPRING = spring(190, 17, 0.9);
export const BUBBLE_EXIT_SPRING = spring(320, 30, 0.8);
export const BUBBLE_KEYFRAMES = {
  scaleX: [0.5, 1.3, 1],
  scaleY: [0.5, 0.86, 1],
  transition: { duration: 0.6, times: [0, 0.45, 1], ease: "easeOut" },
} as const;
export const BUBBLE_CONTENT_ENTRY = {
  x: BUBBLE_SPRING,
  scale: BUBBLE_SPRING,
  opacity: { delay: 0.16, duration: 0.2 },
};
export const COMPACT_CONTENT_DELAY = 0.24;

export type TarnelMode = "idle" | "music" | "timer" | "file" | "paste" | "menu";
export type SecondaryKind = "timer" | "music" | "media2";

export function selectMode(
  fileActive: boolean,
  pastePending: boolean,
  timerFirst: boolean,
  music: boolean,
): TarnelMode {
  if (fileActive) return "file";
  if (pastePending) return "paste";
  if (timerFirst) return "timer";
  if (music) return "music";
  return "idle";
}

export function secondaryMode(
  mode: TarnelMode,
  timerActive: boolean,
  mediaPresent: boolean,
): "timer" | "music" | null {
  if (mode === "music" && timerActive) return "timer";
  if (mode === "timer" && mediaPresent) return "music";
  return null;
}

export function compactWidth(mode: TarnelMode, mini: boolean, lyricsTicker: boolean): number {
  if (mini) return 60;
  switch (mode) {
    case "paste":
      return 334;
    case "music":
      return lyricsTicker ? 180 : 128;
    case "timer":
      return 124;
    default:
      return 176;
  }
}

export function expandedSize(
  mode: TarnelMode,
  lyrics: boolean,
  fileSize: Size,
  menuViewSize: Size = MENU_VIEW_SIZES.home,
): Size {
  switch (mode) {
    case "menu":
      return menuViewSize;
    case "music":
      return lyrics ? TARNEL_SIZES.lyrics : TARNEL_SIZES.expanded;
    case "file":
      return fileSize;
    case "timer":
      return TIMER_EXPANDED_SIZE;
    default:
      return DEFAULT_EXPANDED_SIZE;
  }
}

export function pressScale(pressed: boolean, expanded: boolean): number {
  return pressed ? (expanded ? 0.988 : 1.04) : 1;
}

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

// `floor` is the fade's end: the see-through part under the solid top
// (thicker over bright surroundings, see shapeFills).
export function glassGradient(tilt = 0, drop = 42, floor = 0.1): string {
  const t = clamp(tilt, -60, 60);
  const d = clamp(drop, 10, 90);
  const e = Math.min(100, d + 31);
  const f = `rgba(5, 5, 6, ${floor})`;
  return `linear-gradient(${180 + t}deg, rgba(5, 5, 6, 1) 0%, rgba(5, 5, 6, 1) ${d}%, ${f} ${e}%, ${f} 100%)`;
}

export const VIEW_FADE = {
  initial: { opacity: 0, filter: "blur(8px)" },
  // at rest no filter stays on: even blur(0) makes the engine paint the view apart
  animate: { opacity: 1, filter: "blur(0px)", transition: { duration: 0.22 }, transitionEnd: { filter: "none" } },
  exit: { opacity: 0, filter: "blur(8px)", transition: { duration: 0.12 } },
};
