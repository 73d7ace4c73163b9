import type { ReactNode } from "react";
import { useSettingsPalette } from "../palettes";

export interface SettingRowProps {
  /** An image source (drawn in the palette's icon colour) or any node. */
  icon?: ReactNode;
  title: ReactNode;
  desc?: ReactNode;
  children?: ReactNode;
}

export function SettingRow({ icon, title, desc, children }: SettingRowProps) {
  const palette = useSettingsPalette();
  return (
    <div className="flex items-center gap-3 px-4 py-3">
      <div className="flex h-8 w-8 shrink-0 items-center justify-center">
        {typeof icon === "string" ? (
          <img src={icon} alt="" width={23} height={23} className={palette.icon} draggable={false} />
        ) : (
          icon
        )}
      </div>
      <div className="min-w-0 flex-1">
        <div className={`text-[13px] font-semibold ${palette.text}`}>{title}</div>
        {desc && <div className={`mt-0.5 text-[11.5px] leading-snug ${palette.muted}`}>{desc}</div>}
      </div>
      {children}
    </div>
  );
}
