import type { ReactNode } from "react";
import { useSettingsPalette } from "../palettes";

export interface SettingsButtonProps {
  onClick: () => void;
  tone?: "neutral" | "danger";
  children?: ReactNode;
}

export function SettingsButton({ onClick, tone = "neutral", children }: SettingsButtonProps) {
  const palette = useSettingsPalette();
  const colours = tone === "danger" ? "bg-[#ce2828] text-white hover:bg-[#9b0c0c]" : palette.button;
  return (
    <button
      type="button"
      onClick={onClick}
      className={`h-8 shrink-0 rounded-[9px] px-3.5 text-[12.5px] font-medium transition-[background-color,transform] active:scale-95 ${colours}`}
    >
      {children}
    </button>
  );
}
