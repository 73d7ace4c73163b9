// The page's view of the settings record: the same 30 keys and defaults as
// the native side, plus the tables the settings pages and the tarnel use.

export type AppTheme = "light" | "dark";
export type MenuTheme = "glass" | "frosted" | "black";
export type FileMenuStyle = "tiles" | "radial";
export type FileMenuTheme = "light" | "dark";
export type TarnelStyle = "pill" | "notch" | "tab";
export type SizeMode = "compact" | "mini";
export type LanguageCode = "id" | "en" | "ar" | "es" | "vi" | "fil";

export interface SizeOffsets {
  pillCompactWidth: number;
  pillCompactHeight: number;
  pillMiniWidth: number;
  pillMiniHeight: number;
  notchCompactWidth: number;
  notchCompactHeight: number;
  notchMiniWidth: number;
  notchMiniHeight: number;
  tabCompactWidth: number;
  tabCompactHeight: number;
  tabMiniWidth: number;
  tabMiniHeight: number;
}

export type SizeOffsetKey = keyof SizeOffsets;

export interface Settings extends SizeOffsets {
  language: LanguageCode;
  languageChosen: boolean;
  appTheme: AppTheme;
  tarnelEnabled: boolean;
  autostart: boolean;
  reserveWorkArea: boolean;
  avoidCaption: boolean;
  tarnelMenu: boolean;
  menuTheme: MenuTheme;
  glassTilt: number;
  glassDrop: number;
  fileDrop: boolean;
  fileSounds: boolean;
  fileMenuStyle: FileMenuStyle;
  fileMenuTheme: FileMenuTheme;
  style: TarnelStyle;
  shoulder: number;
  pillTop: number;
}

export const ZERO_SIZE_OFFSETS: Readonly<SizeOffsets> = Object.freeze({
  pillCompactWidth: 0,
  pillCompactHeight: 0,
  pillMiniWidth: 0,
  pillMiniHeight: 0,
  notchCompactWidth: 0,
  notchCompactHeight: 0,
  notchMiniWidth: 0,
  notchMiniHeight: 0,
  tabCompactWidth: 0,
  tabCompactHeight: 0,
  tabMiniWidth: 0,
  tabMiniHeight: 0,
});

export const DEFAULT_SETTINGS: Readonly<Settings> = Object.freeze({
  language: "id",
  languageChosen: false,
  appTheme: "dark",
  tarnelEnabled: false,
  autostart: false,
  reserveWorkArea: false,
  avoidCaption: true,
  tarnelMenu: true,
  menuTheme: "glass",
  glassTilt: 0,
  glassDrop: 42,
  fileDrop: true,
  fileSounds: true,
  fileMenuStyle: "tiles",
  fileMenuTheme: "light",
  style: "pill",
  shoulder: 14,
  pillTop: 0,
  ...ZERO_SIZE_OFFSETS,
});

export const SIZE_OFFSET_KEYS: Readonly<
  Record<TarnelStyle, Readonly<Record<SizeMode, { readonly w: SizeOffsetKey; readonly h: SizeOffsetKey }>>>
> = Object.freeze({
  pill: {
    compact: { w: "pillCompactWidth", h: "pillCompactHeight" },
    mini: { w: "pillMiniWidth", h: "pillMiniHeight" },
  },
  notch: {
    compact: { w: "notchCompactWidth", h: "notchCompactHeight" },
    mini: { w: "notchMiniWidth", h: "notchMiniHeight" },
  },
  tab: {
    compact: { w: "tabCompactWidth", h: "tabCompactHeight" },
    mini: { w: "tabMiniWidth", h: "tabMiniHeight" },
  },
});

/** The width and height offsets of a style's size mode. */
export function sizeOffsetsFor(
  settings: Pick<Settings, "style"> & Partial<SizeOffsets>,
  style: TarnelStyle = settings.style,
  mode: SizeMode = "compact",
): { w: number; h: number } {
  const keys = SIZE_OFFSET_KEYS[style][mode];
  return { w: settings[keys.w] ?? 0, h: settings[keys.h] ?? 0 };
}

/** What resetting a style writes besides zeroing its four size offsets. */
export const STYLE_RESET_VALUES = Object.freeze({ shoulder: 14, pillTop: 0 });

export const STYLE_OPTIONS: readonly { id: TarnelStyle; labelKey: string; descKey: string }[] = [
  { id: "pill", labelKey: "style.pill.label", descKey: "style.pill.desc" },
  { id: "notch", labelKey: "style.notch.label", descKey: "style.notch.desc" },
  { id: "tab", labelKey: "style.tab.label", descKey: "style.tab.desc" },
];

export const FILE_MENU_STYLE_OPTIONS: readonly { id: FileMenuStyle; labelKey: string }[] = [
  { id: "tiles", labelKey: "menuStyle.tiles" },
  { id: "radial", labelKey: "menuStyle.radial" },
];

// Fixed names, the same in every language.
export const MENU_THEME_OPTIONS: readonly { id: MenuTheme; label: string }[] = [
  { id: "glass", label: "Gradasi" },
  { id: "frosted", label: "Frosted glass" },
  { id: "black", label: "Full black" },
];
