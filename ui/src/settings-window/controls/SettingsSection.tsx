import type { ReactNode } from "react";
import { useSettingsPalette } from "../palettes";

export function SettingsSection({ title, children }: { title?: string; children?: ReactNode }) {
  const palette = useSettingsPalette();
  return (
    <section className="mb-6">
      {title && (
        <h2 className={`mb-2 px-1 text-[11.5px] font-bold uppercase tracking-[0.08em] ${palette.faint}`}>{title}</h2>
      )}
      <div className={`divide-y rounded-[18px] ${palette.surface} ${palette.divide}`}>{children}</div>
    </section>
  );
}
