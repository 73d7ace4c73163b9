import { createContext, useContext } from "react";
import type { AppTheme } from "../settings";

// The settings window's two looks, keyed by `appTheme`: the page colour and
// one Tailwind class string per surface. The page colours match the window's
// native background so the first paint never flashes.
export interface SettingsPalette {
  page: string;
  root: string;
  sidebar: string;
  border: string;
  divide: string;
  surface: string;
  text: string;
  muted: string;
  faint: string;
  accent: string;
  control: string;
  chip: string;
  button: string;
  ghost: string;
  option: string;
  selected: string;
  icon: string;
  toggleOff: string;
  segmentIdle: string;
  navIdle: string;
  navActive: string;
  banner: string;
  bannerIcon: string;
  bannerButton: string;
  error: string;
}

export const SETTINGS_PALETTES: Readonly<Record<AppTheme, SettingsPalette>> = {
  dark: {
    page: "#1c1c1e",
    root: "bg-[#1c1c1e] text-white",
    sidebar: "bg-[#161618]",
    border: "border-white/[0.07]",
    divide: "divide-white/[0.07]",
    surface: "bg-white/[0.04] ring-1 ring-white/[0.07]",
    text: "text-white",
    muted: "text-white/55",
    faint: "text-white/45",
    accent: "text-sky-300",
    control: "bg-white/10",
    chip: "bg-white/10 text-white/80",
    button: "bg-white/10 text-white/90 hover:bg-white/[0.17]",
    ghost: "text-white/60 hover:bg-white/10 hover:text-white/90",
    option: "bg-white/[0.045] ring-1 ring-white/10 hover:bg-white/[0.085]",
    selected: "bg-sky-400/12 ring-2 ring-sky-300/70",
    icon: "brightness-0 invert",
    toggleOff: "bg-[#636366]",
    segmentIdle: "text-white/70 hover:text-white",
    navIdle: "text-white/55 hover:text-white/85",
    navActive: "bg-white/10",
    banner: "bg-sky-400/10 ring-1 ring-sky-300/25",
    bannerIcon: "bg-sky-400/20",
    bannerButton: "bg-sky-400 text-[#050506] hover:bg-sky-300",
    error: "bg-red-500/20 text-red-100 ring-1 ring-red-400/30",
  },
  light: {
    page: "#f5f5f7",
    root: "bg-[#f5f5f7] text-[#1d1d1f]",
    sidebar: "bg-[#ececf0]",
    border: "border-black/[0.07]",
    divide: "divide-black/[0.07]",
    surface: "bg-white ring-1 ring-black/[0.07]",
    text: "text-[#1d1d1f]",
    muted: "text-black/55",
    faint: "text-black/45",
    accent: "text-sky-600",
    control: "bg-black/[0.07]",
    chip: "bg-black/[0.07] text-black/75",
    button: "bg-black/[0.07] text-black/80 hover:bg-black/[0.12]",
    ghost: "text-black/55 hover:bg-black/[0.07] hover:text-black/85",
    option: "bg-black/[0.035] ring-1 ring-black/10 hover:bg-black/[0.06]",
    selected: "bg-sky-500/10 ring-2 ring-sky-500/70",
    icon: "brightness-0",
    toggleOff: "bg-[#d1d1d6]",
    segmentIdle: "text-black/60 hover:text-black",
    navIdle: "text-black/55 hover:text-black/85",
    navActive: "bg-black/[0.07]",
    banner: "bg-sky-500/10 ring-1 ring-sky-500/25",
    bannerIcon: "bg-sky-500/15",
    bannerButton: "bg-sky-500 text-white hover:bg-sky-400",
    error: "bg-red-500/10 text-red-700 ring-1 ring-red-500/30",
  },
};

/** The palette of a theme value; anything but "light" is dark. */
export function paletteFor(theme: unknown): SettingsPalette {
  return theme === "light" ? SETTINGS_PALETTES.light : SETTINGS_PALETTES.dark;
}

export const SettingsPaletteContext = createContext<SettingsPalette>(SETTINGS_PALETTES.dark);

export function useSettingsPalette(): SettingsPalette {
  return useContext(SettingsPaletteContext);
}
