// The appearance tab's arithmetic: preview sizes, offset labels and the
// per-style reset. Pure, so each rule is checked without rendering.
import {
  SIZE_OFFSET_KEYS,
  STYLE_RESET_VALUES,
  type MenuTheme,
  type Settings,
  type SizeMode,
  type TarnelStyle,
  type TranslateFn,
} from "../../settings";
import { shoulderSize } from "../../tarnel/geometry";

export const PREVIEW_BASE_SIZES: Readonly<Record<SizeMode, { w: number; h: number }>> = {
  compact: { w: 108, h: 32 },
  mini: { w: 84, h: 26 },
};

// The previews draw the frame's shapes at this share of their real size.
const PREVIEW_SCALE = 0.8;

export interface PreviewGeometry {
  width: number;
  height: number;
  top: number;
  radius: number;
  /** Top corners square: the shape hangs from the screen edge. */
  flatTop: boolean;
  shoulder: number;
}

export function previewGeometry(
  style: TarnelStyle,
  shoulder: number,
  dw = 0,
  dh = 0,
  dtop = 0,
  mode: SizeMode = "compact",
): PreviewGeometry {
  const base = PREVIEW_BASE_SIZES[mode];
  const pill = style === "pill";
  const height = Math.max(16, Math.round(base.h + dh * 0.5));
  return {
    width: Math.max(40, Math.round(base.w + dw * 0.5)),
    height,
    top: pill ? Math.max(0, Math.round(10 + dtop * 0.4)) : 0,
    radius: Math.min(style === "tab" ? 10 : 16, height / 2),
    flatTop: !pill,
    // The frame's own shoulder for the style, scaled like the preview.
    shoulder: Math.round(shoulderSize(style, shoulder) * PREVIEW_SCALE),
  };
}

/** "Bawaan" for 0, else the signed value in px. */
export function formatOffset(value: number, t: TranslateFn): string {
  if (value === 0) return t("offset.default");
  return `${value > 0 ? "+" : ""}${value} px`;
}

/** The pill's distance from the screen's top as the frame draws it. */
export function formatPillTop(value: number): string {
  return `${Math.max(0, 6 + value)} px`;
}

/** What resetting a style writes: its four offsets to 0, plus the pill's top or the notch's shoulder. */
export function resetPatch(style: TarnelStyle): Partial<Settings> {
  const patch: Partial<Settings> = {};
  for (const mode of ["compact", "mini"] as const) {
    const keys = SIZE_OFFSET_KEYS[style][mode];
    patch[keys.w] = 0;
    patch[keys.h] = 0;
  }
  if (style === "pill") patch.pillTop = STYLE_RESET_VALUES.pillTop;
  if (style === "notch") patch.shoulder = STYLE_RESET_VALUES.shoulder;
  return patch;
}

export function isAtDefault(settings: Settings, style: TarnelStyle = settings.style): boolean {
  const patch = resetPatch(style) as Record<string, unknown>;
  const record = settings as unknown as Record<string, unknown>;
  return Object.keys(patch).every((k) => record[k] === patch[k]);
}



export const GLASS_DEFAULTS = Object.freeze({ glassTilt: 0, glassDrop: 42 });

export const MENU_THEME_SWATCHES: Readonly<Record<MenuTheme, { background: string; boxShadow?: string }>> = {
  glass: {
    background:
      "linear-gradient(to bottom, rgba(5,5,6,1) 0%, rgba(5,5,6,1) 42%, rgba(5,5,6,0.1) 73%, rgba(5,5,6,0.1) 100%)",
  },
  frosted: {
    background: "linear-gradient(to bottom, rgba(255,255,255,0.14), rgba(255,255,255,0.05)), rgba(28,28,32,0.5)",
    boxShadow: "inset 0 0 0 1px rgba(255,255,255,0.42)",
  },
  black: { background: "#050506" },
};
